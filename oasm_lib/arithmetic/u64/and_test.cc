/*
 * Checks the u64 bitwise and by its listing, by its results and by how it fails. The result checks
 * run the snippet on a stack built from rhs and then lhs, each as its high and low limb, so lhs's
 * low limb starts on top; the host's own `&` serves as the reference for the random pairs.
 */
#include "oasm_lib/arithmetic/u64/and.h"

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

TEST(U64And, Listing) {
  ExpectListing(And(), "oasmlib_arithmetic_u64_and: pick 2 and place 2 and pick 1 return");
}

TEST(U64And, AgreesWithNativeAnd) {
  const SnippetRunner runner{And()};
  struct Case {
    uint64_t rhs, lhs, conjunction;
  };
  // The second pair keeps its bits in opposite limbs, 2^32 in the high and 0xffffffff in the low,
  // so pairing a high limb with a low one would give 1 in place of 0.
  const Case kCases[] = {
      {~uint64_t{0}, 0x0123'4567'89ab'cdef, 0x0123'4567'89ab'cdef},
      {uint64_t{1} << 32, 0xffff'ffff, 0},
      {0xffff'0000'0000'ffff, 0x0ff0'0ff0'0ff0'0ff0, 0x0ff0'0000'0000'0ff0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << c.rhs << " lhs=" << c.lhs);
    EXPECT_EQ(runner.outputs(concat({u64_words(c.rhs), u64_words(c.lhs)})),
              u64_words(c.conjunction));
  }

  Operands operands(64);
  for (int i = 0; i < 200; ++i) {
    const uint64_t rhs = operands.u64();
    const uint64_t lhs = operands.u64();
    SCOPED_TRACE(testing::Message() << "rhs=" << rhs << " lhs=" << lhs);
    EXPECT_EQ(runner.outputs(concat({u64_words(rhs), u64_words(lhs)})), u64_words(lhs & rhs));
  }
}

TEST(U64And, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{And()};
  // 2^32 is the smallest value that is no u32.
  const BFieldElement too_big(uint64_t{1} << 32);
  // The high limbs meet in the second `and`, after the low limbs passed the first.
  EXPECT_TRUE(FailsU32Conversion(
      runner.run(Words{BFieldElement(0), BFieldElement(1), too_big, BFieldElement(1)}), too_big));
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
