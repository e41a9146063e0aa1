// Digest: the five field elements a Tip5 hash produces, with its text (80 hexadecimal digits),
// JSON, compact binary and field-element forms and its Debug text. Plain value; all functions
// are pure.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"

namespace lumera::tip5 {

// Why a text is not a digest: not hexadecimal (`hex` holds the decoder's error), not 40 bytes
// (`byte_count`), or a word that is not a canonical field value (`word`, the first such).
struct DigestError {
  enum class Kind { kHexDecoding, kByteCount, kNotCanonical };
  Kind kind = Kind::kHexDecoding;
  HexError hex;
  std::size_t byte_count = 0;
  uint64_t word = 0;
  std::string message;

  friend bool operator==(const DigestError&, const DigestError&) = default;
};

struct Digest {
  static constexpr std::size_t kLen = 5;
  // Bytes of the compact binary form, and hexadecimal digits of the text form.
  static constexpr std::size_t kBytes = 8 * kLen;

  std::array<math::BFieldElement, kLen> values{};

  friend constexpr bool operator==(const Digest&, const Digest&) = default;

  // The text form: the 40 bytes of the compact binary form as 80 lower-case digits.
  [[nodiscard]] std::string to_hex() const;
  // Reads the text form. Either case of digit is accepted; a word of p or more is refused.
  [[nodiscard]] static tl::expected<Digest, DigestError> try_from_hex(std::string_view text);

  // Debug: Digest([BFieldElement(a), ..., BFieldElement(e)]), or the pretty form with one
  // element per indented line.
  [[nodiscard]] std::string debug_string(math::DebugStyle style = {}) const;
};

std::ostream& operator<<(std::ostream& os, const Digest& d);

// JSON form: a string holding the text form. Errors: "hex decoding error", "digest error",
// or "invalid type: ..., expected a string" for a value that is not a string.
// As the value of a record field:
[[nodiscard]] tl::expected<Digest, std::string> decode_digest_json_map_value(
    const nlohmann::json& value);
// As an element of a JSON array:
[[nodiscard]] tl::expected<Digest, std::string> decode_digest_json_seq_element(
    const nlohmann::json& value);

// Compact binary form: the five canonical values as u64 little-endian, element 0 first; 40
// bytes, no length prefix.
void encode_digest_binary(const Digest& d, BinaryWriter& w);
// Reads 40 bytes; each word is taken modulo p (never refused). Fails, consuming nothing, when
// fewer than 40 bytes remain.
[[nodiscard]] tl::expected<Digest, BinaryError> decode_digest_binary(BinaryReader& r);
// Reads the next digest of a sequence whose count the caller has read: nothing once
// `items_left` is 0, else one digest, decrementing `items_left`.
[[nodiscard]] tl::expected<std::optional<Digest>, BinaryError> decode_digest_list_item_binary(
    BinaryReader& r, std::size_t& items_left);

}  // namespace lumera::tip5

namespace lumera::math {

// The field-element form: the five elements in order.
template <>
struct BFieldCodec<tip5::Digest> : BFieldCodecBase<tip5::Digest> {
  static constexpr std::optional<std::size_t> static_length() { return tip5::Digest::kLen; }
  static auto& words(tip5::Digest& value) { return value.values; }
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

}  // namespace lumera::math

template <>
struct std::hash<lumera::tip5::Digest> {
  std::size_t operator()(const lumera::tip5::Digest& d) const noexcept {
    // Stored words are uniform enough; mix them as a polynomial hash.
    uint64_t h = 0;
    for (const auto& v : d.values) h = h * 0x9E37'79B9'7F4A'7C15ull + v.raw();
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};
