// The weighted constraint sums of evaluators.h over several consecutive rows at once, one set
// for each SIMD level with row lanes. Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/simd/simd.h"
#include "orvik_air/constraints/evaluators.h"

namespace orvik_air::constraints::internal {

// The weighted sums of one kind over `lanes` consecutive rows r .. r + lanes - 1 of
// column-major tables, read through the views of row r: column j of row r + l lies at
// &view[j] + l (and of the next rows likewise). Each writes the rows' weighted sums in row order
// to `out`, which must hold `lanes` values, else Panic "one value per lane is needed"; wrong
// weights and short views throw as the scalar weighted sums do, before any value is written.
// Equal, row by row, to those.
using InitialLanes = void(MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
                          std::span<const XFieldElement> weights, std::span<XFieldElement> out);
using ConsistencyLanes = void(MainRow<BFieldElement> main, std::span<const XFieldElement> weights,
                              std::span<XFieldElement> out);
using TransitionLanes = void(MainRow<BFieldElement> main, AuxRow aux,
                             MainRow<BFieldElement> next_main, AuxRow next_aux,
                             ChallengeRow challenges, std::span<const XFieldElement> weights,
                             std::span<XFieldElement> out);
using TerminalLanes = void(MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
                           std::span<const XFieldElement> weights, std::span<XFieldElement> out);

// One level's weighted sums and its number of lanes.
struct LaneEvaluators {
  // The most lanes a level has.
  static constexpr std::size_t kMaxLanes = 8;

  std::size_t lanes;
  InitialLanes* initial;
  ConsistencyLanes* consistency;
  TransitionLanes* transition;
  TerminalLanes* terminal;
};

// The evaluators of `level`, if it has row lanes of its own; the portable ones (4 rows, any
// processor) otherwise. REQUIRES: level <= lumera::simd::cpu_level().
[[nodiscard]] const LaneEvaluators& lane_evaluators(lumera::simd::Level level);

// Whether `level` has row lanes of its own (the portable lanes are the scalar arithmetic row by
// row, not faster than it).
[[nodiscard]] bool has_vector_lanes(lumera::simd::Level level);

// The evaluators themselves, one namespace for each level (generated: constraint_evaluators_
// <kind>_weighted_<level>.cc).
namespace lanes_portable {
InitialLanes evaluate_initial_constraints_weighted_lanes;
ConsistencyLanes evaluate_consistency_constraints_weighted_lanes;
TransitionLanes evaluate_transition_constraints_weighted_lanes;
TerminalLanes evaluate_terminal_constraints_weighted_lanes;
}  // namespace lanes_portable

#if defined(__x86_64__)
namespace lanes_avx2 {
InitialLanes evaluate_initial_constraints_weighted_lanes;
ConsistencyLanes evaluate_consistency_constraints_weighted_lanes;
TransitionLanes evaluate_transition_constraints_weighted_lanes;
TerminalLanes evaluate_terminal_constraints_weighted_lanes;
}  // namespace lanes_avx2

namespace lanes_avx512 {
InitialLanes evaluate_initial_constraints_weighted_lanes;
ConsistencyLanes evaluate_consistency_constraints_weighted_lanes;
TransitionLanes evaluate_transition_constraints_weighted_lanes;
TerminalLanes evaluate_terminal_constraints_weighted_lanes;
}  // namespace lanes_avx512
#endif  // defined(__x86_64__)

}  // namespace orvik_air::constraints::internal
