// Checks a FRI run replayed from a transcript: every round's commitment, the folding of the
// queried values from round to round, the last codeword against its root and its polynomial,
// and that polynomial's degree. Test code, derived from the protocol, not from the prover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/testing/verifier/transcript.h"

namespace orvik_vm::testing::verifier {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::XFieldElement;

struct FriParameters {
  ArithmeticDomain domain;  // the first round's domain
  uint64_t expansion_factor = 0;
  uint64_t collinearity_check_count = 0;

  // Folding rounds: log2 of (length / expansion factor, rounded up to a power of two) less
  // floor(log2(k)) + 1, at least 0.
  [[nodiscard]] std::size_t num_rounds() const;
};

// The first round's queried points and the codeword's values there, which the caller checks
// against what the committed codeword must be.
struct FriOpening {
  std::vector<std::size_t> indices;   // sampling order, repeats kept
  std::vector<XFieldElement> values;  // values[j] is the codeword's value at indices[j]
};

// Reads the FRI items from `transcript` at its current position and squeezes what the
// prover squeezed, the final discarded scalar included.
[[nodiscard]] tl::expected<FriOpening, Rejection> verify_fri(const FriParameters& parameters,
                                                             Transcript& transcript);

}  // namespace orvik_vm::testing::verifier
