/*
 * Evaluates the AIR constraints on a pair of rows and folds them into one field element. The
 * constraint groups, the weights and the zerofier inverses share one order (initial, consistency,
 * transition, terminal) and the final loop pairs them by position, so a change of order must be
 * made in all three.
 */
#include "orvik_vm/testing/verifier/quotient_identity.h"

#include <vector>

#include "lumera/panic.h"
#include "orvik_air/constraints/evaluators.h"

namespace orvik_vm::testing::verifier {

XFieldElement combined_quotient_at(
    const XFieldElement& x, uint64_t trace_length, BFieldElement trace_generator,
    std::span<const XFieldElement> main, std::span<const XFieldElement> aux,
    std::span<const XFieldElement> next_main, std::span<const XFieldElement> next_aux,
    std::span<const XFieldElement> challenges, std::span<const XFieldElement> weights) {
  namespace c = orvik_air::constraints;
  const c::MainRow<XFieldElement> cur{main};
  const c::MainRow<XFieldElement> nxt{next_main};
  const c::AuxRow aux_cur{aux};
  const c::AuxRow aux_nxt{next_aux};
  const std::vector<XFieldElement> groups[] = {
      c::evaluate_initial_constraints(cur, aux_cur, challenges),
      c::evaluate_consistency_constraints(cur),
      c::evaluate_transition_constraints(cur, aux_cur, nxt, aux_nxt, challenges),
      c::evaluate_terminal_constraints(cur, aux_cur, challenges),
  };
  std::size_t num_constraints = 0;
  for (const auto& group : groups) num_constraints += group.size();
  LUMERA_CHECK(weights.size() == num_constraints, "one weight per constraint");

  const XFieldElement one = XFieldElement::one();
  const XFieldElement last_point(trace_generator.inverse());
  // x must lie off the trace domain: at a domain point x^n - 1 is zero and has no inverse.
  const XFieldElement trace_zerofier_inverse = (x.mod_pow_u64(trace_length) - one).inverse();
  // The last trace point g^-1 has no next row, so the factor (x - g^-1) takes it out of the
  // transition zerofier.
  const XFieldElement zerofier_inverses[] = {
      (x - one).inverse(),
      trace_zerofier_inverse,
      (x - last_point) * trace_zerofier_inverse,
      (x - last_point).inverse(),
  };
  XFieldElement quotient = XFieldElement::zero();
  // Runs on across the groups, so each constraint uses its own weight.
  std::size_t w = 0;
  for (std::size_t kind = 0; kind < 4; ++kind) {
    XFieldElement sum = XFieldElement::zero();
    for (const XFieldElement& value : groups[kind]) sum += weights[w++] * value;
    quotient += sum * zerofier_inverses[kind];
  }
  return quotient;
}

}  // namespace orvik_vm::testing::verifier
