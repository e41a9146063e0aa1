// Prover: turns a claim and the algebraic execution trace of the run it describes into a
// proof. A call keeps nothing and writes nothing outside its result; it runs its transcript on
// the calling thread and its heavy loops on the data-parallel pool, and the proof depends only
// on the seed, the claim and the trace, not on the pool's size or the caching mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/stark/stark.h"

namespace orvik_vm::stark {

using lumera::math::XFieldElement;

struct Prover {
  Stark stark;
  std::array<uint8_t, 32> randomness_seed{};  // the source of the trace randomizers

  // Entry i is (codeword[i] - value) / (x_i - point), x_i the domain's i-th point: the values
  // on the domain of (f(X) - value) / (X - point) when the codeword holds f's and value =
  // f(point). One inversion per element, on the pool. Throws Panic "the codeword must have the
  // domain's length" before any element is computed, and the inversion panic for a point on
  // the domain.
  [[nodiscard]] static std::vector<XFieldElement> deep_codeword(
      std::span<const XFieldElement> codeword, const arithmetic_domain::ArithmeticDomain& domain,
      const XFieldElement& point, const XFieldElement& value);
};

}  // namespace orvik_vm::stark
