// Degree bounds of the constraints: the records from which the prover sizes its quotient
// domain. Pure functions; safe on any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

namespace orvik_air::constraints {

enum class ConstraintKind : uint8_t { Initial = 0, Consistency = 1, Transition = 2, Terminal = 3 };

// One constraint's degree bound and where it comes from. Records order lexicographically by
// their fields in declaration order (the signed ones as signed numbers, the unsigned ones as
// unsigned, the kind by its value).
struct DegreeWithOrigin {
  int64_t degree;              // multiplier × interpolant_degree − zerofier_degree
  int64_t interpolant_degree;  // of the randomized column interpolants
  int64_t zerofier_degree;     // 1 (initial, terminal), h (consistency), h − 1 (transition)
  uint64_t constraint_index;   // within its kind
  uint64_t table_height;       // the padded height h
  ConstraintKind constraint_kind;

  friend auto operator<=>(const DegreeWithOrigin&, const DegreeWithOrigin&) = default;
};

// The degree multipliers of a kind's constraints by index: each constraint's total degree in
// the row values (every column 1, challenges and constants 0).
[[nodiscard]] std::span<const int64_t> degree_multipliers(ConstraintKind kind);

// (the smallest power of two ≥ padded_height + num_trace_randomizers) − 1; 0 for a sum of 0 or 1.
// Throws lumera::Panic when the power of two does not fit 63 bits.
[[nodiscard]] int64_t interpolant_degree(uint64_t padded_height, uint64_t num_trace_randomizers);

// The records of one kind, by constraint index. Throws lumera::Panic "degree bound out of
// range" when the interpolant degree reaches 2^60 (the bounds would not fit 63 bits); so do
// the two functions below.
[[nodiscard]] std::vector<DegreeWithOrigin> degree_bounds(ConstraintKind kind,
                                                          uint64_t padded_height,
                                                          uint64_t num_trace_randomizers);

// The largest record over all 596 constraints (initial, consistency, transition, terminal);
// of equal records the later one.
[[nodiscard]] DegreeWithOrigin max_degree_with_origin(uint64_t padded_height,
                                                      uint64_t num_trace_randomizers);

// The largest degree the smallest power-of-two domain that holds every constraint's quotient
// supports: (the smallest power of two ≥ the largest bound) − 1, and 0 when that bound is
// below 2.
[[nodiscard]] int64_t max_degree(uint64_t padded_height, uint64_t num_trace_randomizers);

}  // namespace orvik_air::constraints
