// Cross-table arguments of the prover's tables. Pure functions; safe on any thread.
#pragma once

#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace orvik_air::cross_table_argument {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// The evaluation argument: folds a sequence of base-field symbols into one extension element.
struct EvalArg {
  // The initial value callers pass by default.
  [[nodiscard]] static constexpr XFieldElement default_initial() { return XFieldElement::one(); }

  // acc = initial; for each symbol s in order, acc = challenge * acc + s.
  [[nodiscard]] static XFieldElement compute_terminal(std::span<const BFieldElement> symbols,
                                                      XFieldElement initial,
                                                      XFieldElement challenge);
};

}  // namespace orvik_air::cross_table_argument
