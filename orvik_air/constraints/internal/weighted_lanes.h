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

// The weighted sums of `lanes` consecutive rows r .. r + lanes - 1 of column-major tables, read
// through the views of row r: column j of row r + l lies at &view[j] + l (and of the next rows
// likewise). Each writes the rows' weighted sums in row order to `out`, which must hold `lanes`
// values, else Panic "one value per lane is needed"; wrong weights and short views throw as the
// scalar weighted sums do, before any value is written. Equal, row by row, to those.
struct LaneEvaluators {
  // The most lanes a level has.
  static constexpr std::size_t kMaxLanes = 8;

  std::size_t lanes;
  void (*initial)(MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
                  std::span<const XFieldElement> weights, std::span<XFieldElement> out);
  void (*consistency)(MainRow<BFieldElement> main, std::span<const XFieldElement> weights,
                      std::span<XFieldElement> out);
  void (*transition)(MainRow<BFieldElement> main, AuxRow aux, MainRow<BFieldElement> next_main,
                     AuxRow next_aux, ChallengeRow challenges,
                     std::span<const XFieldElement> weights, std::span<XFieldElement> out);
  void (*terminal)(MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
                   std::span<const XFieldElement> weights, std::span<XFieldElement> out);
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
void evaluate_initial_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                 ChallengeRow challenges,
                                                 std::span<const XFieldElement> weights,
                                                 std::span<XFieldElement> out);
void evaluate_consistency_constraints_weighted_lanes(MainRow<BFieldElement> main,
                                                     std::span<const XFieldElement> weights,
                                                     std::span<XFieldElement> out);
void evaluate_transition_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                    MainRow<BFieldElement> next_main,
                                                    AuxRow next_aux, ChallengeRow challenges,
                                                    std::span<const XFieldElement> weights,
                                                    std::span<XFieldElement> out);
void evaluate_terminal_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                  ChallengeRow challenges,
                                                  std::span<const XFieldElement> weights,
                                                  std::span<XFieldElement> out);
}  // namespace lanes_portable

#if defined(__x86_64__)
namespace lanes_avx2 {
void evaluate_initial_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                 ChallengeRow challenges,
                                                 std::span<const XFieldElement> weights,
                                                 std::span<XFieldElement> out);
void evaluate_consistency_constraints_weighted_lanes(MainRow<BFieldElement> main,
                                                     std::span<const XFieldElement> weights,
                                                     std::span<XFieldElement> out);
void evaluate_transition_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                    MainRow<BFieldElement> next_main,
                                                    AuxRow next_aux, ChallengeRow challenges,
                                                    std::span<const XFieldElement> weights,
                                                    std::span<XFieldElement> out);
void evaluate_terminal_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                  ChallengeRow challenges,
                                                  std::span<const XFieldElement> weights,
                                                  std::span<XFieldElement> out);
}  // namespace lanes_avx2

namespace lanes_avx512 {
void evaluate_initial_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                 ChallengeRow challenges,
                                                 std::span<const XFieldElement> weights,
                                                 std::span<XFieldElement> out);
void evaluate_consistency_constraints_weighted_lanes(MainRow<BFieldElement> main,
                                                     std::span<const XFieldElement> weights,
                                                     std::span<XFieldElement> out);
void evaluate_transition_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                    MainRow<BFieldElement> next_main,
                                                    AuxRow next_aux, ChallengeRow challenges,
                                                    std::span<const XFieldElement> weights,
                                                    std::span<XFieldElement> out);
void evaluate_terminal_constraints_weighted_lanes(MainRow<BFieldElement> main, AuxRow aux,
                                                  ChallengeRow challenges,
                                                  std::span<const XFieldElement> weights,
                                                  std::span<XFieldElement> out);
}  // namespace lanes_avx512
#endif  // defined(__x86_64__)

}  // namespace orvik_air::constraints::internal
