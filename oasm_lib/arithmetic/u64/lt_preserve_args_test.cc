/*
 * Checks the less-than that keeps its operands, using Lt as a second reference beside the host's
 * `<`. Each value case runs both snippets on the same stack, rhs below lhs: one must return the
 * inputs followed by the result, the other the result alone.
 */
#include "oasm_lib/arithmetic/u64/lt_preserve_args.h"

#include <gtest/gtest.h>

#include "oasm_lib/arithmetic/u64/lt.h"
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

TEST(U64LtPreserveArgs, Listing) {
  ExpectListing(LtPreserveArgs(),
                "oasmlib_arithmetic_u64_lt_preserve_args: dup 3 dup 2 lt dup 4 dup 3 eq dup 4 dup "
                "3 lt mul add return");
}

// Compares the declared signature without running the snippet: the two u64 operands, then Lt's
// bool.
TEST(U64LtPreserveArgs, OutputsAreTheInputsAndLtsResult) {
  StackSignature expected = LtPreserveArgs().inputs();
  expected.push_back(Lt().outputs().front());
  EXPECT_EQ(LtPreserveArgs().outputs(), expected);
}

TEST(U64LtPreserveArgs, LeavesBothOperandsBelowTheResult) {
  const SnippetRunner runner{LtPreserveArgs()};
  const SnippetRunner lt{Lt()};
  struct Case {
    uint64_t rhs, lhs;
  };
  // Limbs that disagree are the telling ones: for rhs 2^32 and lhs 5 the high limbs decide with 0
  // < 1, though the low ones, 5 and 0, point the other way.
  std::vector<Case> cases = {{7, 7},
                             {uint64_t{1} << 32, 5},
                             {0xffff'ffff, uint64_t{1} << 32},
                             {0x0000'0003'0000'0009, 0x0000'0003'0000'0008},
                             {0x0000'0003'0000'0008, 0x0000'0003'0000'0009}};
  Operands operands(4);
  for (int i = 0; i < 100; ++i) {
    const uint64_t rhs = operands.u64();
    // Every third pair takes over rhs's high limb, which leaves the decision to the low limbs.
    cases.push_back(
        {rhs, i % 3 == 0 ? (rhs & 0xffff'ffff'0000'0000) | operands.limb() : operands.u64()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << c.rhs << " lhs=" << c.lhs);
    const Words inputs = concat({u64_words(c.rhs), u64_words(c.lhs)});
    const Words result{BFieldElement(c.lhs < c.rhs)};
    EXPECT_EQ(runner.outputs(inputs), concat({inputs, result}));
    EXPECT_EQ(lt.outputs(inputs), result);
  }
}

TEST(U64LtPreserveArgs, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{LtPreserveArgs()};
  const BFieldElement too_big(uint64_t{1} << 32);
  // No branch skips a comparison: the first `lt` meets positions 0 and 2, the high limbs, and the
  // second meets 1 and 3, the low limbs. So a bad limb fails wherever it lies.
  for (size_t position = 0; position < 4; ++position) {
    SCOPED_TRACE(testing::Message() << "position=" << position);
    Words inputs = concat({u64_words(3), u64_words(4)});
    inputs[position] = too_big;
    EXPECT_TRUE(FailsU32Conversion(runner.run(inputs), too_big));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
