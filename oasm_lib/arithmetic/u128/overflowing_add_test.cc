/*
 * Checks the wrapping u128 addition as an instruction sequence and by running it. The bare
 * addition code and the full snippet are held against one shared listing, since SafeAdd builds on
 * the same code. The runs expect the four sum limbs followed by the overflow flag, which ends on
 * top of the stack.
 */
#include "oasm_lib/arithmetic/u128/overflowing_add.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u128 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::kU128Max;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::pow2_128;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::u128_t;
using traits::basic_snippet::test_kit::u128_words;
using traits::basic_snippet::test_kit::Words;

// An instruction and its argument count as one, so these 21 words make 16 instructions.
constexpr char kAddition[] =
    "pick 4 add split swap 5 add add split swap 5 add add split swap 5 add add split place 4";

TEST(U128OverflowingAdd, AdditionCodeIsSixteenInstructions) {
  const std::vector<LabelledInstruction> addition = OverflowingAdd::addition_code();
  EXPECT_EQ(addition.size(), 16u);
  EXPECT_EQ(assembly::render(addition), assembly::render(assembly::parse(kAddition)));
}

TEST(U128OverflowingAdd, Listing) {
  ExpectListing(OverflowingAdd(),
                fmt::format("oasmlib_arithmetic_u128_overflowing_add: {} return", kAddition));
}

TEST(U128OverflowingAdd, WrapsModulo2To128AndFlagsTheOverflow) {
  const SnippetRunner runner{OverflowingAdd()};
  struct Case {
    u128_t lhs, rhs, sum;
    uint64_t overflow;
  };
  // In the second row the true sum is 2^129 − 2, which wraps to 2^128 − 2 with the flag set. The
  // third reaches 2^128 − 1, the largest sum without overflow.
  const Case kCases[] = {
      {kU128Max, 1, 0, 1},
      {kU128Max, kU128Max, kU128Max - 1, 1},
      {kU128Max - 1, 1, kU128Max, 0},
      {0, 0, 0, 0},
      // A carry that runs through all four limbs.
      {pow2_128(96) - 1, 1, pow2_128(96), 0},
      {pow2_128(127), pow2_128(127), 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "lhs=" << to_decimal(c.lhs) << " rhs=" << to_decimal(c.rhs));
    EXPECT_EQ(runner.outputs(concat({u128_words(c.lhs), u128_words(c.rhs)})),
              concat({u128_words(c.sum), Words{BFieldElement(c.overflow)}}));
  }

  Operands operands(170);
  for (int i = 0; i < 300; ++i) {
    const u128_t lhs = operands.u128();
    const u128_t rhs = operands.u128();
    SCOPED_TRACE(testing::Message() << "lhs=" << to_decimal(lhs) << " rhs=" << to_decimal(rhs));
    // Native unsigned addition wraps too, and the sum is below lhs exactly when it did: 2^128 − 1
    // plus 1 gives 0.
    const u128_t sum = lhs + rhs;
    EXPECT_EQ(runner.outputs(concat({u128_words(lhs), u128_words(rhs)})),
              concat({u128_words(sum), Words{BFieldElement(sum < lhs)}}));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u128
