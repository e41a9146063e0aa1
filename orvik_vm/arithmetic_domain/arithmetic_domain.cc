/*
 * Works on domains of the points offset * generator^i for i below length, and moves polynomials
 * between coefficients and values on them. Evaluation scales coefficients by powers of the offset
 * and runs a number-theoretic transform; polynomials longer than the domain are cut into chunks
 * whose values are summed. low_degree_extension chains interpolation here with evaluation on
 * another domain. The zerofier functions rest on generator^length being one.
 */
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

#include <algorithm>

#include "lumera/math/ntt.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::arithmetic_domain {

tl::expected<ArithmeticDomain, ArithmeticDomainError> ArithmeticDomain::from_length(uint64_t n) {
  // A root exists only for supported orders; for other lengths the error carries the refused n.
  const auto root = lumera::math::primitive_root_of_unity(n);
  if (!root.has_value()) {
    return tl::unexpected(
        ArithmeticDomainError{ArithmeticDomainError::Kind::kPrimitiveRootNotSupported, n});
  }
  return ArithmeticDomain{BFieldElement::one(), *root, n};
}

tl::expected<ArithmeticDomain, ArithmeticDomainError> ArithmeticDomain::halved() const {
  if (length < 2) {
    return tl::unexpected(
        ArithmeticDomainError{ArithmeticDomainError::Kind::kTooSmallForHalving, length});
  }
  // Squaring maps x and -x to the same point, so half as many remain: a generator of order 8
  // becomes one of order 4.
  return ArithmeticDomain{offset.square(), generator.square(), length / 2};
}

std::vector<BFieldElement> ArithmeticDomain::domain_values() const {
  std::vector<BFieldElement> values;
  values.reserve(length);
  // The offset is kept out of acc so that the final check can compare a pure power of the
  // generator with one.
  BFieldElement acc = BFieldElement::one();
  for (uint64_t i = 0; i < length; ++i) {
    values.push_back(offset * acc);
    acc *= generator;
  }
  LUMERA_CHECK(length == 0 || acc == BFieldElement::one(),
               "length must be the order of the generator");
  return values;
}

Polynomial<BFieldElement> ArithmeticDomain::zerofier() const {
  // With offset zero every point is zero, so X alone vanishes on the domain.
  if (offset.is_zero())
    return Polynomial<BFieldElement>({BFieldElement::zero(), BFieldElement::one()});
  // Each point raised to the length gives offset^length: for length 4 and offset 3 the result is
  // X^4 - 81.
  return Polynomial<BFieldElement>::x_to_the(length) -
         Polynomial<BFieldElement>({offset.mod_pow_u64(length)});
}

namespace {

using lumera::math::XFieldElement;

// Values per task of the multiply-add that folds a further chunk into the result.
constexpr std::size_t kMulAddChunk = std::size_t{1} << 13;

}  // namespace

template <typename FF>
std::vector<FF> ArithmeticDomain::evaluate(const Polynomial<FF>& p) const {
  LUMERA_CHECK(length != 0, "chunk size must be non-zero");
  std::vector<FF> values(length);
  evaluate_into(p, std::span<FF>(values));
  return values;
}

template <typename FF>
void ArithmeticDomain::evaluate_into(const Polynomial<FF>& p, std::span<FF> out) const {
  // A view without trailing zeros, so that they cause no extra chunks; the coefficients are not
  // copied.
  std::span<const FF> c = p.coefficients();
  while (!c.empty() && c.back().is_zero()) c = c.first(c.size() - 1);
  LUMERA_CHECK(length != 0, "chunk size must be non-zero");
  LUMERA_CHECK(out.size() == length, "one value per domain point is needed");
  const std::size_t n = length;
  // The first chunk's coset transform, in place, is the result; each further chunk k adds
  // offset^(k n) * p_k(x_i), since x_i^(k n) = offset^(k n) on every point.
  const std::size_t first = std::min(n, c.size());
  // Coefficient i is scaled by offset^i, so a plain transform yields the values on the shifted
  // points. ntt is given no generator, so the order matches domain_values only if generator is the
  // root it uses for this length.
  BFieldElement power = BFieldElement::one();
  for (std::size_t i = 0; i < first; ++i) {
    out[i] = c[i] * power;
    power *= offset;
  }
  // The transform reads all n cells, and the caller's buffer may hold old values.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), FF());
  if (c.empty()) return;
  lumera::math::ntt(out);
  // Rounds up: 10 coefficients with n = 4 give 3 chunks of 4, 4 and 2, and the last has weight
  // offset^8.
  const std::size_t n_chunks = (c.size() + n - 1) / n;
  for (std::size_t k = 1; k < n_chunks; ++k) {
    const std::vector<FF> more =
        Polynomial<FF>::from_view(c.subspan(k * n, std::min(n, c.size() - k * n)))
            .fast_coset_evaluate(offset, n);
    const BFieldElement weight = offset.mod_pow_u64(static_cast<uint64_t>(k) * n);
    FF* const values = out.data();
    const FF* const in = more.data();
    lumera::parallel_for(0, n, kMulAddChunk, [=](std::size_t lo, std::size_t hi) {
      // Each index is updated on its own, so the tasks share no output cell.
      for (std::size_t i = lo; i < hi; ++i) values[i] += in[i] * weight;
    });
  }
}

template <typename FF>
std::vector<FF> ArithmeticDomain::low_degree_extension(std::span<const FF> codeword,
                                                       const ArithmeticDomain& target) const {
  // Only the offset of this domain is passed on; the number of points comes from the codeword,
  // whose values must be in domain order.
  const Polynomial<FF> interpolant = Polynomial<FF>::fast_coset_interpolate(offset, codeword);
  return target.evaluate(interpolant);
}

template <typename FF>
Polynomial<FF> ArithmeticDomain::mul_zerofier_with(Polynomial<FF> p) const {
  const std::span<const FF> c = p.coefficients();
  const std::size_t m = c.size();
  const std::size_t n = length;
  const BFieldElement k = offset.mod_pow_u64(length);
  // Coefficient j of X^n p - k p, in one pass over the m + n positions.
  std::vector<FF> out(m + n);
  // For n = 2, offset 3 and p = 1 + 2X, k is 9 and the output is -9, -18, 1, 2. When p has more
  // than n coefficients the two parts overlap, which is why the second is added.
  for (std::size_t j = 0; j < m + n; ++j) {
    FF value = j < m ? -(c[j] * k) : FF();
    if (j >= n) value += c[j - n];
    out[j] = value;
  }
  return Polynomial<FF>(std::move(out));
}

// The template bodies live in this source file, so other files can link only against the element
// types instantiated here; a new type needs its own lines.
template std::vector<BFieldElement> ArithmeticDomain::evaluate(
    const Polynomial<BFieldElement>&) const;
template std::vector<XFieldElement> ArithmeticDomain::evaluate(
    const Polynomial<XFieldElement>&) const;
template void ArithmeticDomain::evaluate_into(const Polynomial<BFieldElement>&,
                                              std::span<BFieldElement>) const;
template void ArithmeticDomain::evaluate_into(const Polynomial<XFieldElement>&,
                                              std::span<XFieldElement>) const;
template std::vector<BFieldElement> ArithmeticDomain::low_degree_extension(
    std::span<const BFieldElement>, const ArithmeticDomain&) const;
template std::vector<XFieldElement> ArithmeticDomain::low_degree_extension(
    std::span<const XFieldElement>, const ArithmeticDomain&) const;
template Polynomial<BFieldElement> ArithmeticDomain::mul_zerofier_with(
    Polynomial<BFieldElement>) const;
template Polynomial<XFieldElement> ArithmeticDomain::mul_zerofier_with(
    Polynomial<XFieldElement>) const;

}  // namespace orvik_vm::arithmetic_domain
