// The hash-table row of one Tip5 permutation state: the 16 state words with the first four
// split into 16-bit limbs of their stored (Montgomery) words, the S-box outputs of those
// limbs, the inverse helper columns and the round constants. Pure functions.
#pragma once

#include <array>
#include <cstddef>

#include "lumera/math/b_field_element.h"

namespace orvik_vm::table::hash {

using lumera::math::BFieldElement;

inline constexpr std::size_t kStateSize = 16;
inline constexpr std::size_t kNumTraceStates = 6;  // input state, then one per round
using PermutationState = std::array<BFieldElement, kStateSize>;
using PermutationTrace = std::array<PermutationState, kNumTraceStates>;

// Column layout of a hash row.
inline constexpr std::size_t kMode = 0;
inline constexpr std::size_t kCi = 1;
inline constexpr std::size_t kRoundNumber = 2;
// Limbs 3, 2, 1, 0 (highest first) of words 0..3: word w, limb l at kLimbsIn + 4w + (3 - l).
inline constexpr std::size_t kLimbsIn = 3;
// S-box outputs of the same limbs, same order.
inline constexpr std::size_t kLimbsOut = 19;
// State words 4..15.
inline constexpr std::size_t kState4 = 35;
// Inverses of (2^32 - 1) - (m >> 32) for words 0..3, or 0.
inline constexpr std::size_t kStateInverse = 47;
// The constants of the round this state enters next (all 0 after the last round).
inline constexpr std::size_t kRoundConstant = 51;
inline constexpr std::size_t kNumColumns = 67;

using HashRow = std::array<BFieldElement, kNumColumns>;

// The row of `state` with round number `round_number` (0 to 5); mode and ci are 0.
// REQUIRES: round_number <= 5.
[[nodiscard]] HashRow trace_row_to_table_row(const PermutationState& state,
                                             std::size_t round_number);

// The six rows of a permutation trace, round numbers 0 to 5.
[[nodiscard]] std::array<HashRow, kNumTraceStates> trace_to_table_rows(
    const PermutationTrace& trace);

}  // namespace orvik_vm::table::hash
