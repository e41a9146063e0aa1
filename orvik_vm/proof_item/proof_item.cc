/*
 * Turns proof items into field elements and back, with special care for polynomials, whose stored
 * coefficients may end in zeros. Encoding drops such zeros, decoding refuses them and comparison
 * ignores them. The three must stay in step, or an item could differ from its own decoded copy.
 */
#include "orvik_vm/proof_item/proof_item.h"

#include <algorithm>

namespace lumera::math {

void BFieldCodec<Polynomial<XFieldElement>>::encode(const Polynomial<XFieldElement>& value,
                                                    std::vector<BFieldElement>& out) {
  const auto coefficients = value.coefficients();
  // The zero polynomial has degree -1, which gives count 0. Degree 1 gives count 2 and the length
  // 1 + 3 * 2 = 7, the count itself included.
  const auto count = static_cast<std::size_t>(value.degree() + 1);
  out.emplace_back(static_cast<uint64_t>(1 + 3 * count));
  out.emplace_back(static_cast<uint64_t>(count));
  bfield_codec_encode_list(coefficients.first(count), out);
}

tl::expected<Polynomial<XFieldElement>, BFieldCodecError>
BFieldCodec<Polynomial<XFieldElement>>::decode_prefix(std::span<const BFieldElement>& in) {
  auto coefficients = codec_internal::decode_field<std::vector<XFieldElement>>(in);
  if (!coefficients) return tl::unexpected(coefficients.error());
  // Trailing zeros are never encoded: a list ending in one is another encoding of a shorter list.
  if (!coefficients->empty() && coefficients->back().is_zero()) {
    // The error carries the number of coefficients read, the trailing zeros included.
    return codec_internal::fail(BFieldCodecError::Kind::kTrailingZeroCoefficient,
                                coefficients->size());
  }
  return Polynomial<XFieldElement>(std::move(*coefficients));
}

}  // namespace lumera::math

namespace orvik_vm::proof_item {

std::vector<BFieldElement> ProofItem::encode() const {
  std::vector<BFieldElement> out;
  encode_into(out);
  return out;
}

void ProofItem::encode_into(std::vector<BFieldElement>& out) const {
  lumera::math::BFieldCodec<Payload>::encode(payload, out);
}

tl::expected<ProofItem, lumera::math::BFieldCodecError> ProofItem::decode(
    std::span<const BFieldElement> in) {
  // A decoding error passes through map unchanged.
  return lumera::math::decode<Payload>(in).map(
      [](Payload&& payload) { return ProofItem{std::move(payload)}; });
}

bool operator==(const FriLastPolynomial& a, const FriLastPolynomial& b) {
  const auto degree = a.polynomial.degree();
  // Equal degrees give both spans the same length, which the three-iterator std::equal below
  // relies on.
  if (degree != b.polynomial.degree()) return false;
  const auto n = static_cast<std::size_t>(degree + 1);
  const auto ca = a.polynomial.coefficients().first(n);
  const auto cb = b.polynomial.coefficients().first(n);
  return std::equal(ca.begin(), ca.end(), cb.begin());
}

bool operator==(const ProofItem& a, const ProofItem& b) { return a.payload == b.payload; }

}  // namespace orvik_vm::proof_item
