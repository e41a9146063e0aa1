// The combined quotient at one point, from the tables' rows there and at the point times the
// trace generator: what the quotient segments must add up to at the out-of-domain point.
#pragma once

#include <cstdint>
#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace orvik_vm::testing::verifier {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// Σ over the four constraint kinds of the kind's weighted constraint values times its zerofier
// inverse at `x`: 1 / (x - 1), 1 / (x^n - 1), (x - g^-1) / (x^n - 1) and 1 / (x - g^-1), n
// and g the trace domain's length and generator. `main` and `aux` are the 379 and 88 column
// values at x, `next_main` and `next_aux` those at g·x; 63 challenges, 596 weights.
[[nodiscard]] XFieldElement combined_quotient_at(
    const XFieldElement& x, uint64_t trace_length, BFieldElement trace_generator,
    std::span<const XFieldElement> main, std::span<const XFieldElement> aux,
    std::span<const XFieldElement> next_main, std::span<const XFieldElement> next_aux,
    std::span<const XFieldElement> challenges, std::span<const XFieldElement> weights);

}  // namespace orvik_vm::testing::verifier
