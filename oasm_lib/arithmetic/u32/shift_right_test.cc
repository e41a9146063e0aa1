/*
 * Checks the run-time u32 right shift by its listing, by its results for the amounts 0 to 31, and
 * by its two ways of failing. The inputs are arg and then the shift amount on top. Amounts of 32
 * or more that are still u32 values must fail the snippet's own assertion, larger field elements
 * the VM's u32 conversion.
 */
#include "oasm_lib/arithmetic/u32/shift_right.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u32 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::kP;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::Words;

TEST(U32ShiftRight, Listing) {
  // After the bound check, push -1 mul addi 32 turns the amount s into 32 − s, the exponent of the
  // multiplier.
  ExpectListing(ShiftRight(),
                "oasmlib_arithmetic_u32_shift_right: push 32 dup 1 lt assert error_id 490 push -1 "
                "mul addi 32 push 2 pow mul split pop 1 return");
}

TEST(U32ShiftRight, ShiftsInZeros) {
  const SnippetRunner runner{ShiftRight()};
  struct Case {
    uint64_t arg, shift, shifted;
  };
  // For 5 shifted by 1 the product is 5 · 2^31 = 2 · 2^32 + 2^31, whose high half is 2. For
  // 0x7fff'ffff shifted by 31 it is 0xffff'fffe, so the high half is 0.
  const Case kCases[] = {
      // arg · 2^32, the largest product, stays below p.
      {0xffff'ffff, 0, 0xffff'ffff}, {0xffff'ffff, 31, 1}, {5, 1, 2},
      {uint64_t{1} << 31, 31, 1},    {0x7fff'ffff, 31, 0}, {0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "arg=" << c.arg << " shift=" << c.shift);
    EXPECT_EQ(runner.outputs({BFieldElement(c.arg), BFieldElement(c.shift)}),
              Words{BFieldElement(c.shifted)});
  }

  Operands operands(490);
  // Covers every permitted amount, with four drawn arguments for each.
  for (uint64_t shift = 0; shift < 32; ++shift) {
    for (int i = 0; i < 4; ++i) {
      const uint64_t arg = operands.limb();
      SCOPED_TRACE(testing::Message() << "arg=" << arg << " shift=" << shift);
      EXPECT_EQ(runner.outputs({BFieldElement(arg), BFieldElement(shift)}),
                Words{BFieldElement(arg >> shift)});
    }
  }
}

TEST(U32ShiftRight, RefusesShiftAmountsFrom32) {
  const SnippetRunner runner{ShiftRight()};
  // The smallest refused amount, its successor and the largest u32.
  for (const uint64_t shift : {uint64_t{32}, uint64_t{33}, uint64_t{0xffff'ffff}}) {
    SCOPED_TRACE(testing::Message() << "shift=" << shift);
    EXPECT_TRUE(FailsAssertion(runner.run({BFieldElement(1), BFieldElement(shift)}), 490));
  }
  // An amount that is no u32 stops the comparison before the assertion.
  for (const uint64_t shift : {uint64_t{1} << 32, kP - 1}) {
    SCOPED_TRACE(testing::Message() << "shift=" << shift);
    EXPECT_TRUE(FailsU32Conversion(runner.run({BFieldElement(1), BFieldElement(shift)}),
                                   BFieldElement(shift)));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u32
