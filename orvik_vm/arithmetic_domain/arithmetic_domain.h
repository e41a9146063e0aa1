// ArithmeticDomain: the coset offset * <generator> of a power-of-two subgroup of the prime
// field on which the prover evaluates, interpolates and commits. A small immutable value;
// every operation is pure and safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "orvik_vm/error/proving_error.h"

namespace orvik_vm::arithmetic_domain {

using error::ArithmeticDomainError;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;

// Point i is offset * generator^i, i = 0 .. length - 1; every codeword, Merkle leaf and index
// uses this order. generator^length = 1 is not checked when a domain is built, only when its
// points are listed.
struct ArithmeticDomain {
  BFieldElement offset = BFieldElement::one();
  BFieldElement generator = BFieldElement::one();
  uint64_t length = 0;

  // The subgroup of order n (offset 1): n = 0 or a power of two up to 2^32 (generator 1 for 0
  // and 1); kPrimitiveRootNotSupported carrying n for any other length.
  [[nodiscard]] static tl::expected<ArithmeticDomain, ArithmeticDomainError> from_length(
      uint64_t n);

  // The same subgroup shifted to `new_offset` (any value, zero included).
  [[nodiscard]] ArithmeticDomain at_offset(BFieldElement new_offset) const {
    return {new_offset, generator, length};
  }

  // {offset^2, generator^2, length / 2}: points i and i + length / 2 both square to point i.
  // kTooSmallForHalving carrying the length for a length below 2.
  [[nodiscard]] tl::expected<ArithmeticDomain, ArithmeticDomainError> halved() const;

  // The `length` points in order. Throws Panic "length must be the order of the generator"
  // when length >= 1 and generator^length != 1.
  [[nodiscard]] std::vector<BFieldElement> domain_values() const;

  // The vanishing polynomial X^length - offset^length; X for a zero offset.
  [[nodiscard]] Polynomial<BFieldElement> zerofier() const;

  // The values of `p` at the `length` points, in point order, for a polynomial of any degree:
  // its coefficients (trailing zeros trimmed) in chunks of `length`, one coset NTT per chunk,
  // chunk k weighted by offset^(k * length). Reads only offset and length. Throws Panic
  // "chunk size must be non-zero" for length 0, and the NTT's panics unless length is a power
  // of two below 2^32.
  template <typename FF>
  [[nodiscard]] std::vector<FF> evaluate(const Polynomial<FF>& p) const;
  // `evaluate` into `out`, which is overwritten; allocates nothing for a polynomial of fewer
  // than `length` coefficients. Throws as `evaluate`, and Panic "one value per domain point is
  // needed" unless out.size() == length.
  template <typename FF>
  void evaluate_into(const Polynomial<FF>& p, std::span<FF> out) const;

  // The values on `target` of the polynomial that takes `codeword`'s values on this domain's
  // offset times the subgroup of the codeword's length (a power of two). Throws as `evaluate`
  // on the target, the NTT's panics for a bad codeword length, and the inversion panic for a
  // zero offset.
  template <typename FF>
  [[nodiscard]] std::vector<FF> low_degree_extension(std::span<const FF> codeword,
                                                     const ArithmeticDomain& target) const;

  // p * (X^length - offset^length) with owned coefficients, len(p) + length of them
  // (trailing zeros of p kept): coefficient j is p[j - length] - offset^length * p[j].
  template <typename FF>
  [[nodiscard]] Polynomial<FF> mul_zerofier_with(Polynomial<FF> p) const;

  friend bool operator==(const ArithmeticDomain&, const ArithmeticDomain&) = default;
};

}  // namespace orvik_vm::arithmetic_domain
