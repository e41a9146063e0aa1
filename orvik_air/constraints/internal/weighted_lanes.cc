/*
 * Maps a SIMD level to a constant table of row-lane functions, one function for each kind of
 * constraint, together with the number of rows they take per call. The tables are compile-time
 * constants, so the returned references stay valid for the whole program. The AVX2 and AVX-512
 * tables exist only in x86-64 builds; elsewhere the portable table serves whatever level passes
 * the CPU check.
 */
#include "orvik_air/constraints/internal/weighted_lanes.h"

#include "lumera/panic.h"
#include "orvik_air/constraints/internal/row_lanes_portable.h"

#if defined(__x86_64__)
#include "orvik_air/constraints/internal/row_lanes_avx2.h"
#include "orvik_air/constraints/internal/row_lanes_avx512.h"
#endif

namespace orvik_air::constraints::internal {
namespace {

using lumera::simd::Level;

constexpr LaneEvaluators kPortable = {
    lanes_portable::kLanes,
    lanes_portable::evaluate_initial_constraints_weighted_lanes,
    lanes_portable::evaluate_consistency_constraints_weighted_lanes,
    lanes_portable::evaluate_transition_constraints_weighted_lanes,
    lanes_portable::evaluate_terminal_constraints_weighted_lanes,
};
// Callers may size buffers by kMaxLanes and pass the first `lanes` entries, so a level with more
// lanes would overrun them.
static_assert(lanes_portable::kLanes <= LaneEvaluators::kMaxLanes);

#if defined(__x86_64__)
constexpr LaneEvaluators kAvx2 = {
    lanes_avx2::kLanes,
    lanes_avx2::evaluate_initial_constraints_weighted_lanes,
    lanes_avx2::evaluate_consistency_constraints_weighted_lanes,
    lanes_avx2::evaluate_transition_constraints_weighted_lanes,
    lanes_avx2::evaluate_terminal_constraints_weighted_lanes,
};
static_assert(lanes_avx2::kLanes <= LaneEvaluators::kMaxLanes);

constexpr LaneEvaluators kAvx512 = {
    lanes_avx512::kLanes,
    lanes_avx512::evaluate_initial_constraints_weighted_lanes,
    lanes_avx512::evaluate_consistency_constraints_weighted_lanes,
    lanes_avx512::evaluate_transition_constraints_weighted_lanes,
    lanes_avx512::evaluate_terminal_constraints_weighted_lanes,
};
static_assert(lanes_avx512::kLanes <= LaneEvaluators::kMaxLanes);
#endif

}  // namespace

const LaneEvaluators& lane_evaluators(Level level) {
  // Stops here rather than at a later call that would run instructions the CPU lacks. The
  // comparison relies on the order of Level's enumerators.
  LUMERA_CHECK(level <= lumera::simd::cpu_level(), "SIMD level above what the CPU runs");
#if defined(__x86_64__)
  if (level == Level::kAvx512) return kAvx512;
  if (level == Level::kAvx2) return kAvx2;
#endif
  return kPortable;
}

bool has_vector_lanes(Level level) {
#if defined(__x86_64__)
  // Must agree with lane_evaluators: a further level without a table there would get kPortable yet
  // count as vector lanes here.
  return level != Level::kPortable;
#else
  (void)level;
  return false;
#endif
}

}  // namespace orvik_air::constraints::internal
