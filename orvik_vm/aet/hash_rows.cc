/*
 * Converts Tip5 permutation states into hash-table rows. Both public functions let
 * fill_row_without_inverses write everything except the four inverse helpers, then add those
 * themselves: one state at a time with an inversion per word, or a whole trace with a single
 * shared inversion. Both ways have to give identical cells.
 */
#include "orvik_vm/aet/hash_rows.h"

#include <cstdint>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"

namespace orvik_vm::aet {
namespace {

constexpr std::size_t kNumSplitWords = 4;
constexpr std::size_t kNumLimbs = 4;
constexpr std::size_t kNumRounds = 5;

// 2^32 - 1 - (m >> 32): zero exactly when the high half of the stored word is all ones.
BFieldElement inverse_helper_operand(BFieldElement word) {
  return BFieldElement(0xFFFF'FFFFull - (word.raw() >> 32));
}

// Substitutes each byte of a 16-bit limb: 0x1234 becomes 256 * table[0x12] + table[0x34]. A limb
// of 2^16 or more would index beyond a byte.
uint64_t lookup_limb(uint64_t limb) {
  const auto& table = lumera::tip5::TIP5_LOOKUP;
  return 256 * uint64_t{table[limb >> 8]} + table[limb & 0xFF];
}

// Fills every column except the inverses, which the callers batch.
void fill_row_without_inverses(const PermutationState& state, std::size_t round_number,
                               HashRow& row) {
  LUMERA_CHECK(round_number <= kNumRounds, "hash row round number out of range");
  row[kMode] = BFieldElement();
  row[kCi] = BFieldElement();
  row[kRoundNumber] = BFieldElement(round_number);
  for (std::size_t w = 0; w < kNumSplitWords; ++w) {
    const uint64_t m = state[w].raw();
    for (std::size_t l = 0; l < kNumLimbs; ++l) {
      const uint64_t limb = (m >> (16 * l)) & 0xFFFF;
      // Highest limb first: for w = 2, l = 3 lands in column 8 and l = 0 in column 11.
      const std::size_t col = 4 * w + (kNumLimbs - 1 - l);
      row[kLimbsIn + col] = BFieldElement(limb);
      row[kLimbsOut + col] = BFieldElement(lookup_limb(limb));
    }
  }
  for (std::size_t w = kNumSplitWords; w < kStateSize; ++w) row[kState4 + w - 4] = state[w];
  for (std::size_t k = 0; k < kStateSize; ++k) {
    // The constants lie flat, 16 per round, so round 2 with k = 3 reads index 35. Round number 5
    // marks the final state, which enters no further round.
    row[kRoundConstant + k] =
        round_number < kNumRounds
            ? lumera::tip5::TIP5_ROUND_CONSTANTS[kStateSize * round_number + k]
            : BFieldElement();
  }
}

}  // namespace

HashRow trace_row_to_table_row(const PermutationState& state, std::size_t round_number) {
  HashRow row;
  fill_row_without_inverses(state, round_number, row);
  for (std::size_t w = 0; w < kNumSplitWords; ++w) {
    row[kStateInverse + w] = inverse_helper_operand(state[w]).inverse_or_zero();
  }
  return row;
}

std::array<HashRow, kNumTraceStates> trace_to_table_rows(const PermutationTrace& trace) {
  std::array<HashRow, kNumTraceStates> rows;
  constexpr std::size_t kNumInverses = kNumTraceStates * kNumSplitWords;
  // Montgomery's batch inversion over the 24 operands, zeros replaced by one and masked.
  std::array<BFieldElement, kNumInverses> operands;
  std::array<BFieldElement, kNumInverses> prefix;
  BFieldElement acc = BFieldElement::one();
  for (std::size_t r = 0; r < kNumTraceStates; ++r) {
    fill_row_without_inverses(trace[r], r, rows[r]);
    for (std::size_t w = 0; w < kNumSplitWords; ++w) {
      const BFieldElement x = inverse_helper_operand(trace[r][w]);
      const std::size_t i = kNumSplitWords * r + w;
      // A single zero factor would make the whole product zero and leave nothing to invert.
      operands[i] = x.is_zero() ? BFieldElement::one() : x;
      prefix[i] = acc;
      acc *= operands[i];
    }
  }
  BFieldElement inv = acc.inverse();
  // On entry to step i, inv is the inverse of the product of operands 0..i. With operands 2 and 3
  // it starts as 1/6: times prefix 2 gives 1/3, times operand 3 leaves 1/2.
  for (std::size_t i = kNumInverses; i-- > 0;) {
    const BFieldElement inverse_i = inv * prefix[i];
    inv *= operands[i];
    const std::size_t r = i / kNumSplitWords, w = i % kNumSplitWords;
    // Tests the original operand again, because a substituted one would otherwise leave 1 where
    // inverse_or_zero gives 0.
    rows[r][kStateInverse + w] =
        inverse_helper_operand(trace[r][w]).is_zero() ? BFieldElement() : inverse_i;
  }
  return rows;
}

}  // namespace orvik_vm::aet
