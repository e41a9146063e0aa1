#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

#include "lumera/panic.h"

namespace orvik_vm::arithmetic_domain {

tl::expected<ArithmeticDomain, ArithmeticDomainError> ArithmeticDomain::from_length(uint64_t n) {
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
  return ArithmeticDomain{offset.square(), generator.square(), length / 2};
}

std::vector<BFieldElement> ArithmeticDomain::domain_values() const {
  std::vector<BFieldElement> values;
  values.reserve(length);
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
  if (offset.is_zero())
    return Polynomial<BFieldElement>({BFieldElement::zero(), BFieldElement::one()});
  return Polynomial<BFieldElement>::x_to_the(length) -
         Polynomial<BFieldElement>({offset.mod_pow_u64(length)});
}

}  // namespace orvik_vm::arithmetic_domain
