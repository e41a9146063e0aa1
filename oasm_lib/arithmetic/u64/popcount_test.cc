/*
 * Checks the one-bit count of a u64 through its listing, fixed and random values, and a limb that
 * is no u32. The host's std::popcount is the reference for the random values.
 */
#include "oasm_lib/arithmetic/u64/popcount.h"

#include <gtest/gtest.h>

#include <bit>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;
using traits::basic_snippet::test_kit::Words;

TEST(U64PopCount, Listing) {
  ExpectListing(PopCount(),
                "oasmlib_arithmetic_u64_popcount: pop_count pick 1 pop_count add return");
}

TEST(U64PopCount, CountsTheOneBitsOfBothLimbs) {
  const SnippetRunner runner{PopCount()};
  struct Case {
    uint64_t x, count;
  };
  // 2^32 has its single one bit in the high limb and 2^32 − 1 has 32 of them in the low limb, so
  // dropping either limb shows up; 2^64 − 1 gives the largest result, 64.
  const Case kCases[] = {{0, 0}, {uint64_t{1} << 32, 1}, {~uint64_t{0}, 64}, {0xffff'ffff, 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "x=" << c.x);
    EXPECT_EQ(runner.outputs(u64_words(c.x)), Words{BFieldElement(c.count)});
  }

  Operands operands(64);
  for (int i = 0; i < 200; ++i) {
    const uint64_t x = operands.u64();
    SCOPED_TRACE(testing::Message() << "x=" << x);
    EXPECT_EQ(runner.outputs(u64_words(x)), Words{BFieldElement(std::popcount(x))});
  }
}

TEST(U64PopCount, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{PopCount()};
  const BFieldElement too_big(uint64_t{1} << 32);
  // The low limb is counted first, then the high limb; each needs its own check.
  EXPECT_TRUE(FailsU32Conversion(runner.run(Words{BFieldElement(0), too_big}), too_big));
  EXPECT_TRUE(FailsU32Conversion(runner.run(Words{too_big, BFieldElement(0)}), too_big));
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
