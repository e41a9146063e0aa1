/*
 * Checks powers of two returned as a u64 in two limbs, for the exponents 0 to 63, and the two ways
 * in which larger inputs fail.
 */
#include "oasm_lib/arithmetic/u64/pow2.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::kP;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;
using traits::basic_snippet::test_kit::Words;

TEST(U64Pow2, Listing) {
  ExpectListing(
      Pow2(),
      "oasmlib_arithmetic_u64_pow2: push 64 dup 1 lt assert error_id 360 push 2 pow split "
      "return");
}

TEST(U64Pow2, EveryExponentBelow64) {
  const SnippetRunner runner{Pow2()};
  // The two limbs (high, low) of a few powers, written out.
  EXPECT_EQ(runner.outputs({BFieldElement(0)}), (Words{BFieldElement(0), BFieldElement(1)}));
  // 2^31 is the highest power that fits the low limb; from 2^32 on the one bit lies in the high
  // limb, where the exponent 63 gives 2^(63 − 32) = 2147483648.
  EXPECT_EQ(runner.outputs({BFieldElement(31)}),
            (Words{BFieldElement(0), BFieldElement(2147483648)}));
  EXPECT_EQ(runner.outputs({BFieldElement(32)}), (Words{BFieldElement(1), BFieldElement(0)}));
  EXPECT_EQ(runner.outputs({BFieldElement(63)}),
            (Words{BFieldElement(2147483648), BFieldElement(0)}));
  // The bound also keeps the native shift defined, since a uint64_t can't be shifted by 64.
  for (uint64_t arg = 0; arg < 64; ++arg) {
    SCOPED_TRACE(testing::Message() << "arg=" << arg);
    EXPECT_EQ(runner.outputs({BFieldElement(arg)}), u64_words(uint64_t{1} << arg));
  }
}

TEST(U64Pow2, RefusesExponentsFrom64) {
  const SnippetRunner runner{Pow2()};
  // These are u32 values up to the largest, so they pass the check made by `lt` and fail the
  // assertion on the bound.
  for (const uint64_t arg : {uint64_t{64}, uint64_t{65}, uint64_t{0xffff'ffff}}) {
    SCOPED_TRACE(testing::Message() << "arg=" << arg);
    EXPECT_TRUE(FailsAssertion(runner.run({BFieldElement(arg)}), 360));
  }
  // From 2^32 on the input is no u32, and `lt` fails before the assertion is reached.
  for (const uint64_t arg : {uint64_t{1} << 32, kP - 1}) {
    SCOPED_TRACE(testing::Message() << "arg=" << arg);
    EXPECT_TRUE(FailsU32Conversion(runner.run({BFieldElement(arg)}), BFieldElement(arg)));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
