// ArithmeticDomain: the coset offset * <generator> of a power-of-two subgroup of the prime
// field on which the prover evaluates, interpolates and commits. A small immutable value;
// every operation is pure and safe on any thread.
#pragma once

#include <cstdint>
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

  friend bool operator==(const ArithmeticDomain&, const ArithmeticDomain&) = default;
};

}  // namespace orvik_vm::arithmetic_domain
