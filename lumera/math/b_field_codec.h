// The field-element codec: values as sequences of BFieldElements, the form that is hashed,
// laid out in VM memory and written into proof streams. The grammar is in b_field_codec.md.
// Pure functions on values; safe on any thread.
#pragma once

#include <tl/expected.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"

namespace lumera::math {

struct BFieldCodecError {
  enum class Kind {
    kSequenceTooShort,         // the input ends inside a value
    kSequenceTooLong,          // elements are left over after the value
    kElementOutOfRange,        // a 32-bit limb above 2^32 - 1, or a bool that is neither 0 nor 1
    kInvalidDiscriminant,      // an option tag other than 0 or 1, or an unknown variant index
    kLengthExceedsInput,       // a length indicator larger than the elements that follow it
    kCountExceedsInput,        // a list count that the remaining elements cannot hold
    kTrailingZeroCoefficient,  // a polynomial's coefficient list that ends in a zero
  };
  Kind kind;
  // The offending element, length or count; the number of left-over elements for
  // kSequenceTooLong; the number of coefficients for kTrailingZeroCoefficient; unused for
  // kSequenceTooShort.
  uint64_t value = 0;

  // One distinct text per kind, with `value` where it tells something.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const BFieldCodecError&, const BFieldCodecError&) = default;
};

// The codec of type T. A specialisation provides
//   static constexpr std::optional<std::size_t> static_length();
//     the number of elements every value encodes to, or none;
//   static void encode(const T& value, std::vector<BFieldElement>& out);
//     appends the encoding to `out`; never fails;
//   static tl::expected<T, BFieldCodecError> decode_prefix(std::span<const BFieldElement>& in);
//     reads one value from the front of `in` and advances `in` past it; on failure `in` is
//     left at an unspecified position;
// and, by deriving from BFieldCodecBase<T>,
//   static tl::expected<T, BFieldCodecError> decode(std::span<const BFieldElement> in);
//     the strict decoder: `in` must be exactly one encoding.
// Record types derive their codec from BFieldCodecRecord below.
template <typename T>
struct BFieldCodec;

template <typename T>
concept BFieldCodecable = requires(const T& value, std::vector<BFieldElement>& out,
                                   std::span<const BFieldElement>& in) {
  { BFieldCodec<T>::static_length() } -> std::same_as<std::optional<std::size_t>>;
  BFieldCodec<T>::encode(value, out);
  { BFieldCodec<T>::decode_prefix(in) } -> std::same_as<tl::expected<T, BFieldCodecError>>;
};

template <typename T>
struct BFieldCodecBase {
  [[nodiscard]] static tl::expected<T, BFieldCodecError> decode(std::span<const BFieldElement> in) {
    auto value = BFieldCodec<T>::decode_prefix(in);
    if (value && !in.empty()) {
      return tl::unexpected(BFieldCodecError{BFieldCodecError::Kind::kSequenceTooLong, in.size()});
    }
    return value;
  }
};

// ---------------------------------------------------------------------------------------------
// Entry points.

// The encoding of `value`.
template <BFieldCodecable T>
[[nodiscard]] std::vector<BFieldElement> encode(const T& value) {
  std::vector<BFieldElement> out;
  if constexpr (constexpr auto len = BFieldCodec<T>::static_length(); len.has_value()) {
    out.reserve(*len);
  }
  BFieldCodec<T>::encode(value, out);
  return out;
}

// Strict decoding: `in` must hold exactly one encoding of a T.
template <BFieldCodecable T>
[[nodiscard]] tl::expected<T, BFieldCodecError> decode(std::span<const BFieldElement> in) {
  return BFieldCodec<T>::decode(in);
}

template <BFieldCodecable T>
[[nodiscard]] constexpr std::optional<std::size_t> static_length() {
  return BFieldCodec<T>::static_length();
}

// The item encodings of a static-length type concatenated, without count or prefixes: the
// body of a list encoding and the encoding of a fixed-size array.
template <BFieldCodecable T>
requires(BFieldCodec<T>::static_length().has_value()) void bfield_codec_encode_list(
    std::span<const T> items, std::vector<BFieldElement>& out) {
  if constexpr (std::is_same_v<T, BFieldElement>) {
    out.insert(out.end(), items.begin(), items.end());
  } else {
    out.reserve(out.size() + items.size() * *BFieldCodec<T>::static_length());
    for (const T& item : items) BFieldCodec<T>::encode(item, out);
  }
}

template <BFieldCodecable T>
requires(BFieldCodec<T>::static_length().has_value())
    [[nodiscard]] std::vector<BFieldElement> bfield_codec_encode_list(std::span<const T> items) {
  std::vector<BFieldElement> out;
  bfield_codec_encode_list(items, out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Building blocks shared by the composite codecs; usable by hand-written codecs too.
namespace codec_internal {

[[nodiscard]] inline tl::unexpected<BFieldCodecError> fail(BFieldCodecError::Kind kind,
                                                           uint64_t value = 0) {
  return tl::unexpected(BFieldCodecError{kind, value});
}

// The next element, or kSequenceTooShort.
[[nodiscard]] inline tl::expected<BFieldElement, BFieldCodecError> take_element(
    std::span<const BFieldElement>& in) {
  if (in.empty()) return fail(BFieldCodecError::Kind::kSequenceTooShort);
  const BFieldElement e = in.front();
  in = in.subspan(1);
  return e;
}

// The next element as a 32-bit value; larger canonical values are out of range.
[[nodiscard]] inline tl::expected<uint32_t, BFieldCodecError> take_u32(
    std::span<const BFieldElement>& in) {
  if (in.empty()) return fail(BFieldCodecError::Kind::kSequenceTooShort);
  const uint64_t v = in.front().value();
  if (v > 0xFFFF'FFFFull) return fail(BFieldCodecError::Kind::kElementOutOfRange, v);
  in = in.subspan(1);
  return static_cast<uint32_t>(v);
}

// The first `n` elements of `in`, after checking that they exist; advances `in` past them.
[[nodiscard]] inline tl::expected<std::span<const BFieldElement>, BFieldCodecError> take_span(
    std::span<const BFieldElement>& in, uint64_t n) {
  if (n > in.size()) return fail(BFieldCodecError::Kind::kLengthExceedsInput, n);
  const auto head = in.first(static_cast<std::size_t>(n));
  in = in.subspan(static_cast<std::size_t>(n));
  return head;
}

// A field of a record, an item of a list or a variant's payload: bare when its type has a
// static length, else one element holding the length of its encoding, then the encoding.
template <BFieldCodecable T>
void encode_field(const T& value, std::vector<BFieldElement>& out) {
  if constexpr (BFieldCodec<T>::static_length().has_value()) {
    BFieldCodec<T>::encode(value, out);
  } else {
    // Reserve the length slot, encode in place, then fill the slot in.
    const std::size_t slot = out.size();
    out.emplace_back();
    BFieldCodec<T>::encode(value, out);
    out[slot] = BFieldElement(static_cast<uint64_t>(out.size() - slot - 1));
  }
}

// Reads what encode_field wrote. A length-prefixed encoding must fill its length exactly.
template <BFieldCodecable T>
[[nodiscard]] tl::expected<T, BFieldCodecError> decode_field(std::span<const BFieldElement>& in) {
  if constexpr (BFieldCodec<T>::static_length().has_value()) {
    return BFieldCodec<T>::decode_prefix(in);
  } else {
    auto len = take_element(in);
    if (!len) return tl::unexpected(len.error());
    auto body = take_span(in, len->value());
    if (!body) return tl::unexpected(body.error());
    return BFieldCodec<T>::decode(*body);
  }
}

template <typename... Ts>
[[nodiscard]] constexpr std::optional<std::size_t> sum_of_static_lengths() {
  const std::array<std::optional<std::size_t>, sizeof...(Ts)> lengths{
      BFieldCodec<Ts>::static_length()...};
  std::size_t sum = 0;
  for (const auto& length : lengths) {
    if (!length.has_value()) return std::nullopt;
    sum += *length;
  }
  return sum;
}

// The field type F of a member pointer F C::*.
template <typename C, typename F>
F field_type_of(F C::*);
template <typename C, typename F>
C record_type_of(F C::*);
template <auto kMember>
using FieldType = decltype(field_type_of(kMember));
template <auto kMember>
using RecordType = decltype(record_type_of(kMember));

}  // namespace codec_internal

// ---------------------------------------------------------------------------------------------
// Primitives.

template <>
struct BFieldCodec<BFieldElement> : BFieldCodecBase<BFieldElement> {
  static constexpr std::optional<std::size_t> static_length() { return 1; }
  static void encode(BFieldElement value, std::vector<BFieldElement>& out) { out.push_back(value); }
  [[nodiscard]] static tl::expected<BFieldElement, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    return codec_internal::take_element(in);
  }
};

// c0, c1, c2.
template <>
struct BFieldCodec<XFieldElement> : BFieldCodecBase<XFieldElement> {
  static constexpr std::optional<std::size_t> static_length() { return 3; }
  static void encode(const XFieldElement& value, std::vector<BFieldElement>& out) {
    out.insert(out.end(), value.coefficients.begin(), value.coefficients.end());
  }
  [[nodiscard]] static tl::expected<XFieldElement, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    if (in.size() < 3) return codec_internal::fail(BFieldCodecError::Kind::kSequenceTooShort);
    const XFieldElement x(in[0], in[1], in[2]);
    in = in.subspan(3);
    return x;
  }
};

// The five elements in order.
template <>
struct BFieldCodec<tip5::Digest> : BFieldCodecBase<tip5::Digest> {
  static constexpr std::optional<std::size_t> static_length() { return tip5::Digest::kLen; }
  static void encode(const tip5::Digest& value, std::vector<BFieldElement>& out) {
    out.insert(out.end(), value.values.begin(), value.values.end());
  }
  [[nodiscard]] static tl::expected<tip5::Digest, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    if (in.size() < tip5::Digest::kLen) {
      return codec_internal::fail(BFieldCodecError::Kind::kSequenceTooShort);
    }
    tip5::Digest d;
    std::copy_n(in.begin(), tip5::Digest::kLen, d.values.begin());
    in = in.subspan(tip5::Digest::kLen);
    return d;
  }
};

// 0 or 1.
template <>
struct BFieldCodec<bool> : BFieldCodecBase<bool> {
  static constexpr std::optional<std::size_t> static_length() { return 1; }
  static void encode(bool value, std::vector<BFieldElement>& out) {
    out.emplace_back(value ? 1 : 0);
  }
  [[nodiscard]] static tl::expected<bool, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    if (in.empty()) return codec_internal::fail(BFieldCodecError::Kind::kSequenceTooShort);
    const uint64_t v = in.front().value();
    if (v > 1) return codec_internal::fail(BFieldCodecError::Kind::kElementOutOfRange, v);
    in = in.subspan(1);
    return v == 1;
  }
};

template <>
struct BFieldCodec<uint32_t> : BFieldCodecBase<uint32_t> {
  static constexpr std::optional<std::size_t> static_length() { return 1; }
  static void encode(uint32_t value, std::vector<BFieldElement>& out) { out.emplace_back(value); }
  [[nodiscard]] static tl::expected<uint32_t, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    return codec_internal::take_u32(in);
  }
};

// The low 32 bits, then the high 32 bits.
template <>
struct BFieldCodec<uint64_t> : BFieldCodecBase<uint64_t> {
  static constexpr std::optional<std::size_t> static_length() { return 2; }
  static void encode(uint64_t value, std::vector<BFieldElement>& out) {
    out.emplace_back(value & 0xFFFF'FFFFull);
    out.emplace_back(value >> 32);
  }
  [[nodiscard]] static tl::expected<uint64_t, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    const auto lo = codec_internal::take_u32(in);
    if (!lo) return tl::unexpected(lo.error());
    const auto hi = codec_internal::take_u32(in);
    if (!hi) return tl::unexpected(hi.error());
    return (uint64_t{*hi} << 32) | *lo;
  }
};

// Four 32-bit limbs, least significant first.
template <>
struct BFieldCodec<unsigned __int128> : BFieldCodecBase<unsigned __int128> {
  static constexpr std::optional<std::size_t> static_length() { return 4; }
  static void encode(unsigned __int128 value, std::vector<BFieldElement>& out) {
    for (int i = 0; i < 4; ++i)
      out.emplace_back(static_cast<uint64_t>(value >> (32 * i)) & 0xFFFF'FFFFull);
  }
  [[nodiscard]] static tl::expected<unsigned __int128, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    unsigned __int128 value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto limb = codec_internal::take_u32(in);
      if (!limb) return tl::unexpected(limb.error());
      value |= static_cast<unsigned __int128>(*limb) << (32 * i);
    }
    return value;
  }
};

// The limbs of the unsigned integer with the same two's-complement bits.
template <>
struct BFieldCodec<__int128> : BFieldCodecBase<__int128> {
  static constexpr std::optional<std::size_t> static_length() { return 4; }
  static void encode(__int128 value, std::vector<BFieldElement>& out) {
    BFieldCodec<unsigned __int128>::encode(static_cast<unsigned __int128>(value), out);
  }
  [[nodiscard]] static tl::expected<__int128, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    return BFieldCodec<unsigned __int128>::decode_prefix(in).map(
        [](unsigned __int128 v) { return static_cast<__int128>(v); });
  }
};

// ---------------------------------------------------------------------------------------------
// Composites.

// The item count, then the items: bare when T has a static length, else each behind the
// length of its encoding. Never of static length.
template <BFieldCodecable T>
struct BFieldCodec<std::vector<T>> : BFieldCodecBase<std::vector<T>> {
  static constexpr std::optional<std::size_t> kItemLength = BFieldCodec<T>::static_length();
  static_assert(kItemLength != std::optional<std::size_t>(0),
                "list items must encode to at least one element");

  static constexpr std::optional<std::size_t> static_length() { return std::nullopt; }
  static void encode(const std::vector<T>& items, std::vector<BFieldElement>& out) {
    out.emplace_back(static_cast<uint64_t>(items.size()));
    if constexpr (std::is_same_v<T, bool>) {  // std::vector<bool> has no contiguous items
      for (bool item : items) BFieldCodec<bool>::encode(item, out);
    } else if constexpr (kItemLength.has_value()) {
      bfield_codec_encode_list(std::span<const T>(items), out);
    } else {
      for (const T& item : items) codec_internal::encode_field(item, out);
    }
  }
  [[nodiscard]] static tl::expected<std::vector<T>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    using Kind = BFieldCodecError::Kind;
    const auto count_element = codec_internal::take_element(in);
    if (!count_element) return tl::unexpected(count_element.error());
    const uint64_t count = count_element->value();
    // Every item takes at least one element (its length indicator, or its static length),
    // so the count is checked against the input before anything is reserved.
    if (count > in.size() / kItemLength.value_or(1)) {
      return codec_internal::fail(Kind::kCountExceedsInput, count);
    }
    std::vector<T> items;
    if constexpr (std::is_same_v<T, BFieldElement>) {
      items.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(count));
      in = in.subspan(static_cast<std::size_t>(count));
    } else if constexpr (std::is_same_v<T, XFieldElement> || std::is_same_v<T, tip5::Digest>) {
      // Every element sequence is valid: copy the items straight out of the input.
      items.resize(static_cast<std::size_t>(count));
      for (T& item : items) {
        auto& words = item_words(item);
        std::copy_n(in.begin(), words.size(), words.begin());
        in = in.subspan(words.size());
      }
    } else {
      items.reserve(static_cast<std::size_t>(count));
      for (uint64_t i = 0; i < count; ++i) {
        auto item = codec_internal::decode_field<T>(in);
        if (!item) return tl::unexpected(item.error());
        items.push_back(std::move(*item));
      }
    }
    return items;
  }

 private:
  static auto& item_words(XFieldElement& x) { return x.coefficients; }
  static auto& item_words(tip5::Digest& d) { return d.values; }
};

// None is the element 0; a present value is the element 1 followed by the value's encoding.
template <BFieldCodecable T>
struct BFieldCodec<std::optional<T>> : BFieldCodecBase<std::optional<T>> {
  static constexpr std::optional<std::size_t> static_length() { return std::nullopt; }
  static void encode(const std::optional<T>& value, std::vector<BFieldElement>& out) {
    if (!value.has_value()) {
      out.emplace_back(0);
      return;
    }
    out.emplace_back(1);
    BFieldCodec<T>::encode(*value, out);
  }
  [[nodiscard]] static tl::expected<std::optional<T>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    const auto tag = codec_internal::take_element(in);
    if (!tag) return tl::unexpected(tag.error());
    switch (tag->value()) {
      case 0: return std::optional<T>();
      case 1:
        return BFieldCodec<T>::decode_prefix(in).map(
            [](T&& v) { return std::optional<T>(std::move(v)); });
      default:
        return codec_internal::fail(BFieldCodecError::Kind::kInvalidDiscriminant, tag->value());
    }
  }
};

// N items of a static-length type, concatenated, no count.
template <BFieldCodecable T, std::size_t N>
struct BFieldCodec<std::array<T, N>> : BFieldCodecBase<std::array<T, N>> {
  static_assert(N > 0, "a fixed-size array must hold at least one item");
  static_assert(BFieldCodec<T>::static_length().has_value(),
                "fixed-size arrays hold items of a static length");
  static constexpr std::optional<std::size_t> static_length() {
    return N * *BFieldCodec<T>::static_length();
  }
  static void encode(const std::array<T, N>& items, std::vector<BFieldElement>& out) {
    bfield_codec_encode_list(std::span<const T>(items), out);
  }
  [[nodiscard]] static tl::expected<std::array<T, N>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    if (in.size() < *static_length()) {
      return codec_internal::fail(BFieldCodecError::Kind::kSequenceTooShort);
    }
    std::array<T, N> items{};
    for (T& item : items) {
      auto v = BFieldCodec<T>::decode_prefix(in);
      if (!v) return tl::unexpected(v.error());
      item = std::move(*v);
    }
    return items;
  }
};

// The record rule for a type whose parts are reached by `get<I>(value)`, I in declaration
// order: the parts from last to first, each as a field (bare or behind its length).
template <typename T, typename... Parts>
struct BFieldCodecProduct : BFieldCodecBase<T> {
  static_assert(sizeof...(Parts) > 0, "a record needs at least one field");
  static constexpr std::optional<std::size_t> static_length() {
    return codec_internal::sum_of_static_lengths<Parts...>();
  }
};

// A pair (a, b) encodes as a record with the fields a, b: b first.
template <BFieldCodecable A, BFieldCodecable B>
struct BFieldCodec<std::pair<A, B>> : BFieldCodecProduct<std::pair<A, B>, A, B> {
  static void encode(const std::pair<A, B>& value, std::vector<BFieldElement>& out) {
    codec_internal::encode_field(value.second, out);
    codec_internal::encode_field(value.first, out);
  }
  [[nodiscard]] static tl::expected<std::pair<A, B>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    auto second = codec_internal::decode_field<B>(in);
    if (!second) return tl::unexpected(second.error());
    auto first = codec_internal::decode_field<A>(in);
    if (!first) return tl::unexpected(first.error());
    return std::pair<A, B>(std::move(*first), std::move(*second));
  }
};

template <BFieldCodecable... Ts>
struct BFieldCodec<std::tuple<Ts...>> : BFieldCodecProduct<std::tuple<Ts...>, Ts...> {
  static constexpr std::size_t kN = sizeof...(Ts);
  static void encode(const std::tuple<Ts...>& value, std::vector<BFieldElement>& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (codec_internal::encode_field(std::get<kN - 1 - I>(value), out), ...);
    }
    (std::make_index_sequence<kN>());
  }
  [[nodiscard]] static tl::expected<std::tuple<Ts...>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    std::tuple<Ts...> value;
    BFieldCodecError error{};
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (decode_into<kN - 1 - I>(in, value, error) && ...);
    }
    (std::make_index_sequence<kN>());
    if (!ok) return tl::unexpected(error);
    return value;
  }

 private:
  template <std::size_t I>
  static bool decode_into(std::span<const BFieldElement>& in, std::tuple<Ts...>& value,
                          BFieldCodecError& error) {
    using F = std::tuple_element_t<I, std::tuple<Ts...>>;
    auto field = codec_internal::decode_field<F>(in);
    if (!field) {
      error = field.error();
      return false;
    }
    std::get<I>(value) = std::move(*field);
    return true;
  }
};

// The codec of a record, its fields listed once as member pointers in declaration order:
//
//   struct Entry { Digest hash; std::vector<BFieldElement> items; };
//   template <>
//   struct lumera::math::BFieldCodec<Entry>
//       : lumera::math::BFieldCodecRecord<Entry, &Entry::hash, &Entry::items> {};
//
// Fields are written from the last declared to the first; the record has a static length
// when every field has one. REQUIRES: T is default-constructible.
template <typename T, auto... kFields>
struct BFieldCodecRecord : BFieldCodecProduct<T, codec_internal::FieldType<kFields>...> {
  static_assert((std::is_same_v<codec_internal::RecordType<kFields>, T> && ...),
                "every field must be a member of the record");
  static constexpr std::size_t kN = sizeof...(kFields);
  static constexpr std::tuple kMembers{kFields...};

  static void encode(const T& value, std::vector<BFieldElement>& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (codec_internal::encode_field(value.*std::get<kN - 1 - I>(kMembers), out), ...);
    }
    (std::make_index_sequence<kN>());
  }
  [[nodiscard]] static tl::expected<T, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    T value{};
    BFieldCodecError error{};
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (decode_into<kN - 1 - I>(in, value, error) && ...);
    }
    (std::make_index_sequence<kN>());
    if (!ok) return tl::unexpected(error);
    return value;
  }

 private:
  template <std::size_t I>
  static bool decode_into(std::span<const BFieldElement>& in, T& value, BFieldCodecError& error) {
    constexpr auto member = std::get<I>(kMembers);
    using F = codec_internal::FieldType<member>;
    auto field = codec_internal::decode_field<F>(in);
    if (!field) {
      error = field.error();
      return false;
    }
    value.*member = std::move(*field);
    return true;
  }
};

// An enumeration with payloads: the variant's index (0 for the first alternative), then the
// payload as a field (bare or behind its length). Its static length is 1 + L when every
// alternative has the same static length L. std::monostate is the empty payload.
template <>
struct BFieldCodec<std::monostate> : BFieldCodecBase<std::monostate> {
  static constexpr std::optional<std::size_t> static_length() { return 0; }
  static void encode(std::monostate, std::vector<BFieldElement>&) {}
  [[nodiscard]] static tl::expected<std::monostate, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>&) {
    return std::monostate();
  }
};

template <BFieldCodecable... Ts>
struct BFieldCodec<std::variant<Ts...>> : BFieldCodecBase<std::variant<Ts...>> {
  using V = std::variant<Ts...>;
  static constexpr std::optional<std::size_t> static_length() {
    constexpr std::array<std::optional<std::size_t>, sizeof...(Ts)> lengths{
        BFieldCodec<Ts>::static_length()...};
    for (const auto& l : lengths) {
      if (!l.has_value() || l != lengths[0]) return std::nullopt;
    }
    return 1 + *lengths[0];
  }
  static void encode(const V& value, std::vector<BFieldElement>& out) {
    out.emplace_back(static_cast<uint64_t>(value.index()));
    std::visit([&out](const auto& payload) { codec_internal::encode_field(payload, out); }, value);
  }
  [[nodiscard]] static tl::expected<V, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    const auto index = codec_internal::take_element(in);
    if (!index) return tl::unexpected(index.error());
    return decode_alternative(index->value(), in, std::index_sequence_for<Ts...>());
  }

 private:
  template <std::size_t... I>
  static tl::expected<V, BFieldCodecError> decode_alternative(uint64_t index,
                                                              std::span<const BFieldElement>& in,
                                                              std::index_sequence<I...>) {
    tl::expected<V, BFieldCodecError> result =
        codec_internal::fail(BFieldCodecError::Kind::kInvalidDiscriminant, index);
    (void)((index == I && (result = decode_payload<I>(in), true)) || ...);
    return result;
  }
  template <std::size_t I>
  static tl::expected<V, BFieldCodecError> decode_payload(std::span<const BFieldElement>& in) {
    using F = std::variant_alternative_t<I, V>;
    return codec_internal::decode_field<F>(in).map(
        [](F&& payload) { return V(std::in_place_index<I>, std::move(payload)); });
  }
};

}  // namespace lumera::math
