/*
 * Checks the floored base-2 logarithm of a u64 along both branches, the one for a nonzero high
 * limb and the one for a zero high limb. Results are compared with fixed values and with the
 * host's bit width; failures are told apart as the logarithm of zero or a limb that is no u32.
 */
#include "oasm_lib/arithmetic/u64/log_2_floor.h"

#include <gtest/gtest.h>

#include <bit>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using orvik_isa::instruction::InstructionError;
using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;
using traits::basic_snippet::test_kit::Words;

TEST(U64Log2Floor, ListingWithBothBranchesAfterTheBody) {
  ExpectListing(Log2Floor(),
                "oasmlib_arithmetic_u64_log_2_floor: push 1 dup 2 skiz call "
                "oasmlib_arithmetic_u64_log_2_floor_hi_neq_zero skiz call "
                "oasmlib_arithmetic_u64_log_2_floor_hi_eq_zero return "
                "oasmlib_arithmetic_u64_log_2_floor_hi_neq_zero: pop 1 pop_count pop 1 "
                "log_2_floor addi 32 push 0 return "
                "oasmlib_arithmetic_u64_log_2_floor_hi_eq_zero: pick 1 pop 1 log_2_floor return");
}

TEST(U64Log2Floor, AgreesWithTheBitWidth) {
  const SnippetRunner runner{Log2Floor()};
  struct Case {
    uint64_t x, log2;
  };
  // The limb boundary lies between 2^32 − 1, which still takes the low branch and gives 31, and
  // 2^32, whose high limb 1 gives 32 + 0. Filling the low limb as well leaves that 32 unchanged.
  const Case kCases[] = {{1, 0},
                         {0xffff'ffff, 31},
                         {uint64_t{1} << 32, 32},
                         {~uint64_t{0}, 63},
                         {(uint64_t{1} << 32) | 0xffff'ffff, 32},
                         {uint64_t{1} << 63, 63}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x);
    EXPECT_EQ(runner.outputs(u64_words(c.x)), Words{BFieldElement(c.log2)});
  }

  Operands operands(63);
  for (int i = 0; i < 200; ++i) {
    // Shifting right by a varying amount brings in shorter values, including ones whose high limb
    // is 0.
    const uint64_t x = operands.u64() >> operands.below(64);
    // Zero has no logarithm: bit_width(0) − 1 would be −1, and the snippet fails instead.
    if (x == 0) continue;
    SCOPED_TRACE(testing::Message() << "x=" << x);
    EXPECT_EQ(runner.outputs(u64_words(x)), Words{BFieldElement(std::bit_width(x) - 1)});
  }
}

TEST(U64Log2Floor, FailsInTheVm) {
  const SnippetRunner runner{Log2Floor()};
  // Both limbs are 0, so the low branch runs `log_2_floor` on 0.
  const auto zero = runner.run(u64_words(0));
  ASSERT_FALSE(zero.has_value());
  EXPECT_TRUE(zero.error().holds<InstructionError::LogarithmOfZero>()) << zero.error().to_string();

  // With a nonzero high limb, pop_count checks the low limb.
  const BFieldElement too_big(uint64_t{1} << 32);
  EXPECT_TRUE(FailsU32Conversion(runner.run(Words{BFieldElement(1), too_big}), too_big));
  // Otherwise log_2_floor checks it.
  EXPECT_TRUE(FailsU32Conversion(runner.run(Words{BFieldElement(0), too_big}), too_big));
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
