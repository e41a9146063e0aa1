// ProofItem: one message of a proof, one of twelve kinds, and its field-element encoding
// (the kind number, then the payload bare when it has a fixed size, else behind the length
// of its encoding; the grammar is in proof_item.md). Plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_vm::proof_item {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;

using orvik_air::table::kNumAuxColumns;
using orvik_air::table::kNumMainColumns;
inline constexpr std::size_t kNumQuotientSegments = 4;

using MainRow = std::array<BFieldElement, kNumMainColumns>;
using AuxRow = std::array<XFieldElement, kNumAuxColumns>;
using OodMainRowValues = std::array<XFieldElement, kNumMainColumns>;
using QuotientSegmentValues = std::array<XFieldElement, kNumQuotientSegments>;

// A fixed payload kept out of line, so that an item stays small; copies are deep.
template <typename T>
class Boxed {
 public:
  Boxed() : value_(std::make_unique<T>()) {}
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit
  Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = std::make_unique<T>(*other);
    return *this;
  }
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(Boxed&&) noexcept = default;

  [[nodiscard]] const T& operator*() const { return *value_; }
  [[nodiscard]] T& operator*() { return *value_; }
  [[nodiscard]] const T* operator->() const { return value_.get(); }
  [[nodiscard]] T* operator->() { return value_.get(); }

  friend bool operator==(const Boxed& a, const Boxed& b) { return *a == *b; }

 private:
  // Null only in a moved-from box, which may only be assigned to or destroyed.
  std::unique_ptr<T> value_;
};

// The payloads, by kind number. The Merkle root of the main table, the aux table, the
// quotient segments or one FRI round.
struct CommitmentRoot {
  Digest root;
  friend bool operator==(const CommitmentRoot&, const CommitmentRoot&) = default;
};
// Every main column's interpolant at an out-of-domain point.
struct OodMainRow {
  Boxed<OodMainRowValues> row;
  friend bool operator==(const OodMainRow&, const OodMainRow&) = default;
};
// Every aux column's interpolant at an out-of-domain point.
struct OodAuxRow {
  Boxed<AuxRow> row;
  friend bool operator==(const OodAuxRow&, const OodAuxRow&) = default;
};
// The four quotient segments at the out-of-domain point.
struct OodQuotientSegments {
  QuotientSegmentValues values;
  friend bool operator==(const OodQuotientSegments&, const OodQuotientSegments&) = default;
};
// The authentication structure of one tree for a set of revealed leaves.
struct AuthDigests {
  std::vector<Digest> digests;
  friend bool operator==(const AuthDigests&, const AuthDigests&) = default;
};
struct OpenedMainRows {
  std::vector<MainRow> rows;
  friend bool operator==(const OpenedMainRows&, const OpenedMainRows&) = default;
};
struct OpenedAuxRows {
  std::vector<AuxRow> rows;
  friend bool operator==(const OpenedAuxRows&, const OpenedAuxRows&) = default;
};
// log2 of the padded trace height.
struct PaddedHeightLog2 {
  uint32_t value = 0;
  friend bool operator==(const PaddedHeightLog2&, const PaddedHeightLog2&) = default;
};
// The quotient segments' values at each revealed index.
struct OpenedQuotientSegments {
  std::vector<QuotientSegmentValues> rows;
  friend bool operator==(const OpenedQuotientSegments&, const OpenedQuotientSegments&) = default;
};
struct FriLastCodeword {
  std::vector<XFieldElement> values;
  friend bool operator==(const FriLastCodeword&, const FriLastCodeword&) = default;
};
// The interpolant of the last FRI codeword, lowest degree first. Encoded without trailing
// zero coefficients, so polynomials that differ only in them encode alike.
struct FriLastPolynomial {
  Polynomial<XFieldElement> polynomial;
};
// One FRI round's revealed codeword values with their authentication structure.
struct FriQueryResponse {
  std::vector<Digest> auth_structure;
  std::vector<XFieldElement> revealed_leaves;
  friend bool operator==(const FriQueryResponse&, const FriQueryResponse&) = default;
};

// The kind number is the payload's index in ProofItem::Payload.
enum class ProofItemKind : uint32_t {
  kCommitmentRoot = 0,
  kOodMainRow = 1,
  kOodAuxRow = 2,
  kOodQuotientSegments = 3,
  kAuthDigests = 4,
  kOpenedMainRows = 5,
  kOpenedAuxRows = 6,
  kPaddedHeightLog2 = 7,
  kOpenedQuotientSegments = 8,
  kFriLastCodeword = 9,
  kFriLastPolynomial = 10,
  kFriQueryResponse = 11,
};

struct ProofItem {
  using Payload =
      std::variant<CommitmentRoot, OodMainRow, OodAuxRow, OodQuotientSegments, AuthDigests,
                   OpenedMainRows, OpenedAuxRows, PaddedHeightLog2, OpenedQuotientSegments,
                   FriLastCodeword, FriLastPolynomial, FriQueryResponse>;
  Payload payload;

  [[nodiscard]] ProofItemKind kind() const { return static_cast<ProofItemKind>(payload.index()); }
  // Kinds 0..3 (commitments and out-of-domain values) enter the transcript when enqueued.
  [[nodiscard]] bool is_absorbed_on_enqueue() const { return payload.index() <= 3; }

  // The encoding, starting with the kind number.
  [[nodiscard]] std::vector<BFieldElement> encode() const;
  // Appends the encoding to `out`.
  void encode_into(std::vector<BFieldElement>& out) const;
  // Reads exactly one item's encoding.
  [[nodiscard]] static tl::expected<ProofItem, lumera::math::BFieldCodecError> decode(
      std::span<const BFieldElement> in);
};

bool operator==(const FriLastPolynomial& a, const FriLastPolynomial& b);
bool operator==(const ProofItem& a, const ProofItem& b);

namespace internal {
// The codec of a wrapper: exactly the codec of its one member.
template <typename T, auto kMember>
struct TransparentCodec : lumera::math::BFieldCodecBase<T> {
  using F = lumera::math::codec_internal::FieldType<kMember>;
  static constexpr std::optional<std::size_t> static_length() {
    return lumera::math::BFieldCodec<F>::static_length();
  }
  static void encode(const T& value, std::vector<BFieldElement>& out) {
    lumera::math::BFieldCodec<F>::encode(value.*kMember, out);
  }
  [[nodiscard]] static tl::expected<T, lumera::math::BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    return lumera::math::BFieldCodec<F>::decode_prefix(in).map([](F&& member) {
      T value{};
      value.*kMember = std::move(member);
      return value;
    });
  }
};
}  // namespace internal

}  // namespace orvik_vm::proof_item

namespace lumera::math {

template <typename T>
struct BFieldCodec<orvik_vm::proof_item::Boxed<T>>
    : BFieldCodecBase<orvik_vm::proof_item::Boxed<T>> {
  static constexpr std::optional<std::size_t> static_length() {
    return BFieldCodec<T>::static_length();
  }
  static void encode(const orvik_vm::proof_item::Boxed<T>& value, std::vector<BFieldElement>& out) {
    BFieldCodec<T>::encode(*value, out);
  }
  [[nodiscard]] static tl::expected<orvik_vm::proof_item::Boxed<T>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in) {
    return BFieldCodec<T>::decode_prefix(in).map(
        [](T&& v) { return orvik_vm::proof_item::Boxed<T>(std::move(v)); });
  }
};

// A polynomial is the record of its coefficient list without trailing zeros: the list's
// length, the count, the coefficients. The decoder refuses a list that ends in a zero
// (kTrailingZeroCoefficient), so every polynomial has exactly one encoding.
template <>
struct BFieldCodec<Polynomial<XFieldElement>> : BFieldCodecBase<Polynomial<XFieldElement>> {
  static constexpr std::optional<std::size_t> static_length() { return std::nullopt; }
  static void encode(const Polynomial<XFieldElement>& value, std::vector<BFieldElement>& out);
  [[nodiscard]] static tl::expected<Polynomial<XFieldElement>, BFieldCodecError> decode_prefix(
      std::span<const BFieldElement>& in);
};

#define ORVIK_VM_TRANSPARENT_CODEC(Type, member)                                     \
  template <>                                                                        \
  struct BFieldCodec<orvik_vm::proof_item::Type>                                     \
      : orvik_vm::proof_item::internal::TransparentCodec<orvik_vm::proof_item::Type, \
                                                         &orvik_vm::proof_item::Type::member> {}

ORVIK_VM_TRANSPARENT_CODEC(CommitmentRoot, root);
ORVIK_VM_TRANSPARENT_CODEC(OodMainRow, row);
ORVIK_VM_TRANSPARENT_CODEC(OodAuxRow, row);
ORVIK_VM_TRANSPARENT_CODEC(OodQuotientSegments, values);
ORVIK_VM_TRANSPARENT_CODEC(AuthDigests, digests);
ORVIK_VM_TRANSPARENT_CODEC(OpenedMainRows, rows);
ORVIK_VM_TRANSPARENT_CODEC(OpenedAuxRows, rows);
ORVIK_VM_TRANSPARENT_CODEC(PaddedHeightLog2, value);
ORVIK_VM_TRANSPARENT_CODEC(OpenedQuotientSegments, rows);
ORVIK_VM_TRANSPARENT_CODEC(FriLastCodeword, values);
ORVIK_VM_TRANSPARENT_CODEC(FriLastPolynomial, polynomial);

#undef ORVIK_VM_TRANSPARENT_CODEC

// revealed_leaves, then auth_structure, each behind its length.
template <>
struct BFieldCodec<orvik_vm::proof_item::FriQueryResponse>
    : BFieldCodecRecord<orvik_vm::proof_item::FriQueryResponse,
                        &orvik_vm::proof_item::FriQueryResponse::auth_structure,
                        &orvik_vm::proof_item::FriQueryResponse::revealed_leaves> {};

}  // namespace lumera::math
