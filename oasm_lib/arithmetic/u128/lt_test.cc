/*
 * Checks the u128 less-than snippet from three sides: the instructions it emits, what it stores in
 * a Library, and the results of running it on a SnippetRunner. The inputs are four-limb words with
 * rhs first and lhs on top, and the expected word is 1 exactly when lhs < rhs. Both fixed and
 * drawn pairs are compared against the native unsigned 128-bit comparison, and the last test feeds
 * in limbs outside the u32 range.
 */
#include "oasm_lib/arithmetic/u128/lt.h"

#include <gtest/gtest.h>

#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u128 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::kU128Max;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::pow2_128;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::u128_t;
using traits::basic_snippet::test_kit::u128_words;
using traits::basic_snippet::test_kit::Words;

TEST(U128Lt, ListingCallsTheU64ComparisonTwice) {
  // The first call compares the low halves. The dup, eq and mul steps then keep that bit only if
  // both high limbs are equal, and the second call compares the high halves. The two terms exclude
  // each other, so the final add yields 0 or 1.
  ExpectListing(Lt(),
                "oasmlib_arithmetic_u128_lt: pick 5 pick 5 pick 3 pick 3 call "
                "oasmlib_arithmetic_u64_lt dup 4 dup 4 dup 4 dup 4 swap 3 eq swap 2 eq mul mul "
                "place 4 call oasmlib_arithmetic_u64_lt add return");
}

TEST(U128Lt, ImportsTheU64ComparisonOnce) {
  Library library;
  const auto first = Lt().code(library);
  // A second request on the same library must neither change the code nor store the dependency
  // again.
  EXPECT_EQ(Lt().code(library), first);
  Library fresh;
  const auto imported = u64::Lt().annotated_code(fresh);
  EXPECT_EQ(library.all_external_dependencies(),
            std::vector<std::vector<LabelledInstruction>>{imported});

  // Imported itself, its body sorts before the dependency stored first.
  Library importer;
  EXPECT_EQ(importer.import(Lt()), "oasmlib_arithmetic_u128_lt");
  const auto bodies = importer.all_external_dependencies();
  // A fatal assertion, because the indexing below would read past the end of a shorter list.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], Lt().annotated_code(fresh));
  EXPECT_EQ(bodies[1], imported);
}

TEST(U128Lt, ComparesAsUnsigned128BitNumbers) {
  const SnippetRunner runner{Lt()};
  struct Case {
    u128_t rhs, lhs;
  };
  const Case kCases[] = {
      {12345, 12345},
      {pow2_128(64), pow2_128(64) - 1},
      {pow2_128(64) - 1, pow2_128(64)},
      {kU128Max, 0},
      {0, kU128Max},
      {kU128Max, kU128Max - 1},
      {pow2_128(127), pow2_128(127) - 1},
      // Equal high halves: the low halves decide.
      {pow2_128(100) + 6, pow2_128(100) + 5},
      {pow2_128(100) + 5, pow2_128(100) + 6},
      // Equal low halves: the high halves decide.
      {pow2_128(65) + 9, pow2_128(64) + 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << to_decimal(c.rhs) << " lhs=" << to_decimal(c.lhs));
    EXPECT_EQ(runner.outputs(concat({u128_words(c.rhs), u128_words(c.lhs)})),
              Words{BFieldElement(c.lhs < c.rhs)});
  }

  Operands operands(128);
  for (int i = 0; i < 300; ++i) {
    const u128_t rhs = operands.u128();
    u128_t lhs = operands.u128();
    // Every third pair shares its high half, every third its top limb only.
    if (i % 3 == 0) lhs = (rhs >> 64 << 64) | (lhs & ~uint64_t{0});
    // A pair whose top limbs differ is settled there, so the forced matches are what bring the
    // lower limbs into play.
    if (i % 3 == 1) lhs = (rhs >> 96 << 96) | (lhs & (kU128Max >> 32));
    SCOPED_TRACE(testing::Message() << "rhs=" << to_decimal(rhs) << " lhs=" << to_decimal(lhs));
    EXPECT_EQ(runner.outputs(concat({u128_words(rhs), u128_words(lhs)})),
              Words{BFieldElement(lhs < rhs)});
  }
}

TEST(U128Lt, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{Lt()};
  const BFieldElement too_big(uint64_t{1} << 32);
  for (size_t position = 0; position < 8; ++position) {
    SCOPED_TRACE(testing::Message() << "position=" << position);
    Words inputs = concat({u128_words(3), u128_words(4)});
    // Positions 0 to 3 are limbs of rhs, 4 to 7 limbs of lhs. 2^32 is the smallest value that is
    // no u32.
    inputs[position] = too_big;
    EXPECT_TRUE(FailsU32Conversion(runner.run(inputs), too_big));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u128
