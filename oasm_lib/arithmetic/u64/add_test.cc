/*
 * Checks the failing u64 addition by its listing and against sums worked out natively. Fixed cases
 * separate carries between the two limbs from overflow out of the upper one, and the drawn pairs
 * must either return the exact sum or fail with error id 310. The operands go in as rhs and then
 * lhs, two limbs each.
 */
#include "oasm_lib/arithmetic/u64/add.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;

constexpr uint64_t kMax = ~uint64_t{0};

TEST(U64Add, Listing) {
  ExpectListing(Add(),
                "oasmlib_arithmetic_u64_add: pick 2 add split place 3 add add split place 2 push 0 "
                "eq assert error_id 310 return");
}

TEST(U64Add, AddsWithCarryBetweenTheLimbs) {
  const SnippetRunner runner{Add()};
  struct Case {
    uint64_t rhs, lhs, sum;
  };
  // In the last row the low limbs give 0xffff'ffff + 1 = 2^32, so 0 stays and 1 is carried. The
  // high limbs then make 0 + 0xffff'fffe + 1 = 0xffff'ffff, which just fits.
  const Case kCases[] = {
      {0xffff'ffff, 1, uint64_t{1} << 32},
      {kMax, 0, kMax},
      {0, kMax, kMax},
      {0, 0, 0},
      {kMax - 1, 1, kMax},
      {0x0000'0000'ffff'ffff, 0xffff'fffe'0000'0001, 0xffff'ffff'0000'0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << c.rhs << " lhs=" << c.lhs);
    EXPECT_EQ(runner.outputs(concat({u64_words(c.rhs), u64_words(c.lhs)})), u64_words(c.sum));
  }
}

TEST(U64Add, FailsWhenTheSumDoesNotFit64Bits) {
  const SnippetRunner runner{Add()};
  struct Case {
    uint64_t rhs, lhs;
  };
  // The first pair sums to 2^64, the smallest failing sum, through a carry out of the low limbs.
  // The third reaches the same sum from the high limbs alone.
  const Case kCases[] = {
      {kMax, 1}, {1, kMax}, {uint64_t{1} << 63, uint64_t{1} << 63}, {kMax, kMax}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << c.rhs << " lhs=" << c.lhs);
    EXPECT_TRUE(FailsAssertion(runner.run(concat({u64_words(c.rhs), u64_words(c.lhs)})), 310));
  }
}

TEST(U64Add, AgreesWithNativeAddition) {
  const SnippetRunner runner{Add()};
  Operands operands(310);
  for (int i = 0; i < 300; ++i) {
    const uint64_t rhs = operands.u64();
    const uint64_t lhs = operands.u64();
    SCOPED_TRACE(testing::Message() << "rhs=" << rhs << " lhs=" << lhs);
    uint64_t sum = 0;
    const auto inputs = concat({u64_words(rhs), u64_words(lhs)});
    // The builtin returns true on overflow and otherwise leaves the exact sum in sum, so the value
    // is compared only in the else branch.
    if (__builtin_add_overflow(lhs, rhs, &sum)) {
      EXPECT_TRUE(FailsAssertion(runner.run(inputs), 310));
    } else {
      EXPECT_EQ(runner.outputs(inputs), u64_words(sum));
    }
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
