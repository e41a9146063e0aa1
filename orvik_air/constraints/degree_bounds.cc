/*
 * Derives degree bounds for the constraint quotients from the multiplier tables and the trace
 * dimensions. The padded height and the randomizer count first give the interpolant degree, from
 * which one record per constraint is built. The largest record over the four kinds is then rounded
 * up to a power-of-two domain. Range checks at each stage keep the signed arithmetic from
 * overflowing.
 */
#include "orvik_air/constraints/degree_bounds.h"

#include <bit>
#include <optional>

#include "lumera/panic.h"
#include "orvik_air/constraints/constraint_degrees.h"

namespace orvik_air::constraints {
namespace {

// The maximum is taken over these kinds alone, so a kind left out here would silently not count.
constexpr ConstraintKind kKinds[] = {ConstraintKind::Initial, ConstraintKind::Consistency,
                                     ConstraintKind::Transition, ConstraintKind::Terminal};

// The smallest power of two ≥ n, for n ≤ 2^62.
int64_t next_power_of_two(uint64_t n) {
  // Keeps the result within int64_t: anything above 2^62 would round up to at least 2^63.
  LUMERA_CHECK(n <= (uint64_t{1} << 62), "degree bound out of range");
  return static_cast<int64_t>(std::bit_ceil(n));
}

}  // namespace

std::span<const int64_t> degree_multipliers(ConstraintKind kind) {
  switch (kind) {
    case ConstraintKind::Initial: return kInitialDegreeMultipliers;
    case ConstraintKind::Consistency: return kConsistencyDegreeMultipliers;
    case ConstraintKind::Transition: return kTransitionDegreeMultipliers;
    case ConstraintKind::Terminal: return kTerminalDegreeMultipliers;
  }
  // Reached only by a value outside the enumerators, for which there is no table to return.
  lumera::panic("unknown constraint kind");
}

int64_t interpolant_degree(uint64_t padded_height, uint64_t num_trace_randomizers) {
  // Each term is limited before the addition, so the sum is at most 2^63 and cannot wrap around in
  // uint64_t.
  LUMERA_CHECK(padded_height <= (uint64_t{1} << 62) && num_trace_randomizers <= (uint64_t{1} << 62),
               "degree bound out of range");
  const uint64_t sum = padded_height + num_trace_randomizers;
  // For example, 256 + 98 = 354 rounds up to 512 and gives 511.
  return sum <= 1 ? 0 : next_power_of_two(sum) - 1;
}

std::vector<DegreeWithOrigin> degree_bounds(ConstraintKind kind, uint64_t padded_height,
                                            uint64_t num_trace_randomizers) {
  const int64_t e = interpolant_degree(padded_height, num_trace_randomizers);
  // Multipliers are at most 4: every bound then fits 63 bits.
  LUMERA_CHECK(e < (int64_t{1} << 60), "degree bound out of range");
  // The cast loses nothing, because interpolant_degree has already rejected heights above 2^62.
  const auto h = static_cast<int64_t>(padded_height);
  const int64_t z = kind == ConstraintKind::Consistency  ? h
                    : kind == ConstraintKind::Transition ? h - 1
                                                         : 1;
  const std::span<const int64_t> k = degree_multipliers(kind);
  std::vector<DegreeWithOrigin> out;
  out.reserve(k.size());
  for (size_t i = 0; i < k.size(); ++i) {
    // With e = 511, multiplier 4 and z = 1 the bound is 2043. With e = 0 it can be negative.
    out.push_back({k[i] * e - z, e, z, i, padded_height, kind});
  }
  return out;
}

DegreeWithOrigin max_degree_with_origin(uint64_t padded_height, uint64_t num_trace_randomizers) {
  std::optional<DegreeWithOrigin> best;
  for (const ConstraintKind kind : kKinds) {
    for (const DegreeWithOrigin& d : degree_bounds(kind, padded_height, num_trace_randomizers)) {
      // Compares whole records, so equal degrees are decided by the later fields, not by the order
      // of the kinds.
      if (!best || d >= *best) best = d;
    }
  }
  LUMERA_CHECK(best.has_value(), "no constraints to bound");
  return *best;
}

int64_t max_degree(uint64_t padded_height, uint64_t num_trace_randomizers) {
  const int64_t degree = max_degree_with_origin(padded_height, num_trace_randomizers).degree;
  // The early 0 also keeps a negative degree from being cast to a huge unsigned number, which
  // would panic.
  return degree < 2 ? 0 : next_power_of_two(static_cast<uint64_t>(degree)) - 1;
}

}  // namespace orvik_air::constraints
