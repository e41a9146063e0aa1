// Test input for FRI: the codeword of a random polynomial of a chosen degree.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

namespace orvik_vm::fri::testing {

// The values on `domain` of a random polynomial of exactly `degree`.
inline std::vector<lumera::math::XFieldElement> low_degree_codeword(
    const arithmetic_domain::ArithmeticDomain& domain, int64_t degree, std::mt19937_64& rng) {
  using lumera::math::XFieldElement;
  std::vector<XFieldElement> coefficients;
  for (int64_t i = 0; i <= degree; ++i) {
    coefficients.push_back(lumera::math::sample_xfield_element(rng));
  }
  const lumera::math::Polynomial<XFieldElement> p(std::move(coefficients));
  std::vector<XFieldElement> codeword;
  for (const auto& x : domain.domain_values()) codeword.push_back(p.evaluate(XFieldElement(x)));
  return codeword;
}

}  // namespace orvik_vm::fri::testing
