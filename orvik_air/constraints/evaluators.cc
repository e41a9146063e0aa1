/*
 * Returns constraint values in a new vector instead of a caller's buffer. Each template sizes a
 * vector to its constraint kind's count, passes it as a span to the overload of the same name that
 * computes the values, and returns it. The explicit instantiations at the end supply the code for
 * main rows of BFieldElement and of XFieldElement, so callers elsewhere can link against either.
 */
#include "orvik_air/constraints/evaluators.h"

namespace orvik_air::constraints {

template <typename M>
std::vector<XFieldElement> evaluate_initial_constraints(MainRow<M> main, AuxRow aux,
                                                        ChallengeRow challenges) {
  std::vector<XFieldElement> out(kInitialConstraintCount);
  // The extra span argument selects the writing overload, so this is not recursion. That overload
  // needs a span of exactly the kind's count, which the line above ensures.
  evaluate_initial_constraints(main, aux, challenges, std::span<XFieldElement>(out));
  return out;
}

template <typename M>
std::vector<XFieldElement> evaluate_consistency_constraints(MainRow<M> main) {
  std::vector<XFieldElement> out(kConsistencyConstraintCount);
  evaluate_consistency_constraints(main, std::span<XFieldElement>(out));
  return out;
}

template <typename M>
std::vector<XFieldElement> evaluate_transition_constraints(MainRow<M> main, AuxRow aux,
                                                           MainRow<M> next_main, AuxRow next_aux,
                                                           ChallengeRow challenges) {
  std::vector<XFieldElement> out(kTransitionConstraintCount);
  // For M = XFieldElement the main and aux rows have the same type, so swapping two of them would
  // still compile; the order is current main, current aux, next main, next aux.
  evaluate_transition_constraints(main, aux, next_main, next_aux, challenges,
                                  std::span<XFieldElement>(out));
  return out;
}

template <typename M>
std::vector<XFieldElement> evaluate_terminal_constraints(MainRow<M> main, AuxRow aux,
                                                         ChallengeRow challenges) {
  std::vector<XFieldElement> out(kTerminalConstraintCount);
  evaluate_terminal_constraints(main, aux, challenges, std::span<XFieldElement>(out));
  return out;
}

// The definitions above are visible in this translation unit only, so a new M or a new allocating
// evaluator needs its instantiation here, or callers elsewhere fail to link.
template std::vector<XFieldElement> evaluate_terminal_constraints(MainRow<BFieldElement>, AuxRow,
                                                                  ChallengeRow);
template std::vector<XFieldElement> evaluate_terminal_constraints(MainRow<XFieldElement>, AuxRow,
                                                                  ChallengeRow);
template std::vector<XFieldElement> evaluate_initial_constraints(MainRow<BFieldElement>, AuxRow,
                                                                 ChallengeRow);
template std::vector<XFieldElement> evaluate_initial_constraints(MainRow<XFieldElement>, AuxRow,
                                                                 ChallengeRow);
template std::vector<XFieldElement> evaluate_consistency_constraints(MainRow<BFieldElement>);
template std::vector<XFieldElement> evaluate_consistency_constraints(MainRow<XFieldElement>);
template std::vector<XFieldElement> evaluate_transition_constraints(MainRow<BFieldElement>, AuxRow,
                                                                    MainRow<BFieldElement>, AuxRow,
                                                                    ChallengeRow);
template std::vector<XFieldElement> evaluate_transition_constraints(MainRow<XFieldElement>, AuxRow,
                                                                    MainRow<XFieldElement>, AuxRow,
                                                                    ChallengeRow);

}  // namespace orvik_air::constraints
