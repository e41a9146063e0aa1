#include "orvik_air/constraints/internal/weighted_lanes.h"

#include "orvik_air/constraints/internal/row_lanes_portable.h"

namespace orvik_air::constraints::internal {
namespace {

constexpr LaneEvaluators kPortable = {
    lanes_portable::kLanes,
    lanes_portable::evaluate_initial_constraints_weighted_lanes,
    lanes_portable::evaluate_consistency_constraints_weighted_lanes,
    lanes_portable::evaluate_transition_constraints_weighted_lanes,
    lanes_portable::evaluate_terminal_constraints_weighted_lanes,
};

static_assert(lanes_portable::kLanes <= LaneEvaluators::kMaxLanes);

}  // namespace

const LaneEvaluators& lane_evaluators(lumera::simd::Level level) {
  (void)level;
  return kPortable;
}

bool has_vector_lanes(lumera::simd::Level level) {
  (void)level;
  return false;
}

}  // namespace orvik_air::constraints::internal
