// The hash-table row of one Tip5 permutation state: the 16 state words with the first four
// split into 16-bit limbs of their stored (Montgomery) words, the S-box outputs of those
// limbs, the inverse helper columns and the round constants. Pure functions.
#pragma once

#include <array>
#include <cstddef>

#include "lumera/math/b_field_element.h"
#include "orvik_air/table/table_column.h"

namespace orvik_vm::aet {

using lumera::math::BFieldElement;

inline constexpr std::size_t kStateSize = 16;
inline constexpr std::size_t kNumTraceStates = 6;  // input state, then one per round
using PermutationState = std::array<BFieldElement, kStateSize>;
using PermutationTrace = std::array<PermutationState, kNumTraceStates>;

// Column layout of a hash row, from the hash table's main columns.
using orvik_air::table::HashMainColumn;
using orvik_air::table::local_index;
inline constexpr std::size_t kMode = local_index(HashMainColumn::Mode);
inline constexpr std::size_t kCi = local_index(HashMainColumn::CurrentInstruction);
inline constexpr std::size_t kRoundNumber = local_index(HashMainColumn::RoundNumber);
// Limbs 3, 2, 1, 0 (highest first) of words 0..3: word w, limb l at kLimbsIn + 4w + (3 - l).
inline constexpr std::size_t kLimbsIn = local_index(HashMainColumn::State0Limb3In);
// S-box outputs of the same limbs, same order.
inline constexpr std::size_t kLimbsOut = local_index(HashMainColumn::State0Limb3Out);
// State words 4..15.
inline constexpr std::size_t kState4 = local_index(HashMainColumn::State4);
// Inverses of (2^32 - 1) - (m >> 32) for words 0..3, or 0.
inline constexpr std::size_t kStateInverse = local_index(HashMainColumn::State0HighGapInverse);
// The constants of the round this state enters next (all 0 after the last round).
inline constexpr std::size_t kRoundConstant = local_index(HashMainColumn::RoundConstant0);
inline constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<HashMainColumn>;
static_assert(local_index(HashMainColumn::State3Limb0In) == kLimbsIn + 15);
static_assert(local_index(HashMainColumn::RoundConstant15) == kNumColumns - 1);

using HashRow = std::array<BFieldElement, kNumColumns>;

// The row of `state` with round number `round_number` (0 to 5); mode and ci are 0.
// REQUIRES: round_number <= 5.
[[nodiscard]] HashRow trace_row_to_table_row(const PermutationState& state,
                                             std::size_t round_number);

// The six rows of a permutation trace, round numbers 0 to 5.
[[nodiscard]] std::array<HashRow, kNumTraceStates> trace_to_table_rows(
    const PermutationTrace& trace);

}  // namespace orvik_vm::aet
