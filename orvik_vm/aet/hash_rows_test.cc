/*
 * Checks the row conversion from three sides: hand-computed limbs of chosen words, the all-zero
 * state, and a real Tip5 trace. The one-state function is tested against expected values first and
 * then serves as the reference for the batched one. Expected S-box outputs and round constants are
 * read from the Tip5 tables themselves.
 */
#include "orvik_vm/aet/hash_rows.h"

#include <gtest/gtest.h>

#include "lumera/tip5/tip5.h"

namespace orvik_vm::aet {
namespace {

using lumera::tip5::Tip5;
using lumera::tip5::TIP5_LOOKUP;
using lumera::tip5::TIP5_ROUND_CONSTANTS;

constexpr uint64_t kP = BFieldElement::kP;

// The stored word is value * 2^64 mod p, and 2^64 mod p is 2^32 - 1. So 1 is stored as 0xFFFFFFFF,
// and 2^32 as 2^64 - 2^32 = p - 1, whose high half is all ones and makes the inverse operand zero.
TEST(HashRows, LimbsComeFromTheStoredWord) {
  struct Case {
    uint64_t value;
    std::array<uint64_t, 4> limbs_high_first;
    bool inverse_is_zero;
  };
  const Case kCases[] = {
      {1, {0, 0, 0xFFFF, 0xFFFF}, false},                 // stored 0x00000000FFFFFFFF
      {kP - 1, {0xFFFF, 0xFFFE, 0, 2}, false},            // stored 0xFFFFFFFE00000002
      {uint64_t{1} << 32, {0xFFFF, 0xFFFF, 0, 0}, true},  // stored 0xFFFFFFFF00000000
      {0, {0, 0, 0, 0}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    PermutationState state{};
    state[2] = BFieldElement(c.value);  // word 2 occupies limb columns 8..11
    const HashRow row = trace_row_to_table_row(state, 0);
    for (std::size_t k = 0; k < 4; ++k) {
      const uint64_t limb = c.limbs_high_first[k];
      EXPECT_EQ(row[kLimbsIn + 8 + k].value(), limb);
      EXPECT_EQ(row[kLimbsOut + 8 + k].value(),
                256 * uint64_t{TIP5_LOOKUP[limb >> 8]} + TIP5_LOOKUP[limb & 0xFF]);
    }
    const BFieldElement operand(0xFFFF'FFFFull - (state[2].raw() >> 32));
    EXPECT_EQ(row[kStateInverse + 2].is_zero(), c.inverse_is_zero);
    if (!c.inverse_is_zero) {
      // Multiplying back proves the inverse without needing its value written out.
      EXPECT_EQ(row[kStateInverse + 2] * operand, BFieldElement::one());
    }
  }
  // p - 1: (2^32 - 1) - 0xFFFFFFFE = 1, whose inverse is 1.
  PermutationState state{};
  state[0] = BFieldElement(kP - 1);
  EXPECT_EQ(trace_row_to_table_row(state, 0)[kStateInverse], BFieldElement::one());
}

TEST(HashRows, ZeroStateRow) {
  const HashRow row = trace_row_to_table_row({}, 0);
  EXPECT_TRUE(row[kMode].is_zero());
  EXPECT_TRUE(row[kCi].is_zero());
  EXPECT_TRUE(row[kRoundNumber].is_zero());
  for (std::size_t c = kLimbsIn; c < kState4 + 12; ++c) EXPECT_TRUE(row[c].is_zero()) << c;
  // A zero word has a zero high half, so its operand is the full 2^32 - 1 and its inverse is not
  // zero.
  const BFieldElement inverse = BFieldElement(0xFFFF'FFFFull).inverse();
  for (std::size_t w = 0; w < 4; ++w) EXPECT_EQ(row[kStateInverse + w], inverse);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(row[kRoundConstant + k], TIP5_ROUND_CONSTANTS[k]);
}

TEST(HashRows, TraceRowsCarryRoundsStateAndConstants) {
  Tip5 tip5 = Tip5::new_fixed_length();
  // Ten words get distinct values, 7, 1007 up to 9007; the other six keep what new_fixed_length
  // set.
  for (std::size_t k = 0; k < 10; ++k) tip5.state[k] = BFieldElement(1000 * k + 7);
  const PermutationTrace trace = tip5.trace();
  const auto rows = trace_to_table_rows(trace);
  for (std::size_t r = 0; r < kNumTraceStates; ++r) {
    SCOPED_TRACE(testing::Message() << "round " << r);
    // The batched inverses agree with the one-row conversion.
    EXPECT_EQ(rows[r], trace_row_to_table_row(trace[r], r));
    EXPECT_EQ(rows[r][kRoundNumber].value(), r);
    for (std::size_t w = 4; w < 16; ++w) EXPECT_EQ(rows[r][kState4 + w - 4], trace[r][w]);
    for (std::size_t k = 0; k < 16; ++k) {
      EXPECT_EQ(rows[r][kRoundConstant + k],
                r < 5 ? TIP5_ROUND_CONSTANTS[16 * r + k] : BFieldElement());
    }
  }
  // A state whose inverse operand is zero inside a batch.
  PermutationTrace with_zero = trace;
  // State 3, word 1 is operand 4 * 3 + 1 = 13 of the 24, with neighbours on both sides. The
  // changed trace is no longer a real permutation, which is fine because each state is converted
  // on its own.
  with_zero[3][1] = BFieldElement(uint64_t{1} << 32);
  // Comparing the whole row also shows that the zero did not spoil the other three inverses of
  // this state.
  EXPECT_EQ(trace_to_table_rows(with_zero)[3], trace_row_to_table_row(with_zero[3], 3));
  EXPECT_TRUE(trace_to_table_rows(with_zero)[3][kStateInverse + 1].is_zero());
}

}  // namespace
}  // namespace orvik_vm::aet
