/*
 * Checks the consuming u64 less-than: its listing, its answers against the host's `<`, and its
 * failure on a limb that is no u32. The operands go in as rhs then lhs, high limb before low, and
 * a single word comes back, 1 for true and 0 for false.
 */
#include "oasm_lib/arithmetic/u64/lt.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;
using traits::basic_snippet::test_kit::Words;

// The first `lt` works on copies because the equality test needs the high limbs again; from there
// on `pick` moves the operands away, so only the result is left.
TEST(U64Lt, Listing) {
  ExpectListing(Lt(),
                "oasmlib_arithmetic_u64_lt: dup 3 dup 2 lt pick 4 pick 3 eq pick 3 pick 3 lt mul "
                "add return");
}

TEST(U64Lt, ComparesHighLimbsFirst) {
  const SnippetRunner runner{Lt()};
  struct Case {
    uint64_t rhs, lhs;
  };
  // With both high limbs 3, the equality term is 1 and the low limbs 8 and 9 decide. For rhs 2^32
  // − 1 and lhs 2^32 the low limbs alone would say less, yet the high limbs, 1 and 0, make the
  // answer 0.
  const Case kCases[] = {
      {7, 7},
      {uint64_t{1} << 32, 5},
      {0xffff'ffff, uint64_t{1} << 32},
      {0x0000'0003'0000'0009, 0x0000'0003'0000'0008},
      {0x0000'0003'0000'0008, 0x0000'0003'0000'0009},
      {~uint64_t{0}, 0},
      {0, ~uint64_t{0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << c.rhs << " lhs=" << c.lhs);
    EXPECT_EQ(runner.outputs(concat({u64_words(c.rhs), u64_words(c.lhs)})),
              Words{BFieldElement(c.lhs < c.rhs)});
  }

  Operands operands(3);
  for (int i = 0; i < 300; ++i) {
    const uint64_t rhs = operands.u64();
    // Every third pair shares its high limb, so that the low limbs decide.
    const uint64_t lhs =
        i % 3 == 0 ? (rhs & 0xffff'ffff'0000'0000) | operands.limb() : operands.u64();
    SCOPED_TRACE(testing::Message() << "rhs=" << rhs << " lhs=" << lhs);
    EXPECT_EQ(runner.outputs(concat({u64_words(rhs), u64_words(lhs)})),
              Words{BFieldElement(lhs < rhs)});
  }
}

TEST(U64Lt, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{Lt()};
  const BFieldElement too_big(uint64_t{1} << 32);
  // Positions 0 to 3 are rhs high, rhs low, lhs high and lhs low.
  for (size_t position = 0; position < 4; ++position) {
    SCOPED_TRACE(testing::Message() << "position=" << position);
    Words inputs = concat({u64_words(3), u64_words(4)});
    inputs[position] = too_big;
    EXPECT_TRUE(FailsU32Conversion(runner.run(inputs), too_big));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
