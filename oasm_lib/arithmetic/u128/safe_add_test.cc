/*
 * Checks the failing u128 addition by its listing and by runs on fixed and drawn operands. One
 * loop handles both outcomes: the native sum tells whether a pair overflows, and the run must then
 * either fail the assertion or return exactly the four sum limbs.
 */
#include "oasm_lib/arithmetic/u128/safe_add.h"

#include <gtest/gtest.h>

#include "oasm_lib/arithmetic/u128/overflowing_add.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u128 {
namespace {

using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::kU128Max;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::pow2_128;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::u128_t;
using traits::basic_snippet::test_kit::u128_words;

TEST(U128SafeAdd, Listing) {
  ExpectListing(SafeAdd(),
                "oasmlib_arithmetic_u128_safe_add: pick 4 add split swap 5 add add split swap 5 "
                "add add split swap 5 add add split place 4 push 0 eq assert error_id 170 return");
}

TEST(U128SafeAdd, AddsOrFailsOnOverflow) {
  const SnippetRunner runner{SafeAdd()};
  struct Case {
    u128_t lhs, rhs;
  };
  // These sit on both sides of the limit: (2^128 − 2) + 1 still fits, while 2^127 + 2^127 is
  // exactly 2^128, the smallest sum that fails.
  const Case kCases[] = {{kU128Max - 1, 1},
                         {kU128Max, 1},
                         {1, kU128Max},
                         {kU128Max, 0},
                         {pow2_128(127), pow2_128(127)},
                         {pow2_128(127) - 1, pow2_128(127)}};
  Operands operands(171);
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (int i = 0; i < 300; ++i) cases.push_back({operands.u128(), operands.u128()});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lhs=" << to_decimal(c.lhs) << " rhs=" << to_decimal(c.rhs));
    const auto inputs = concat({u128_words(c.lhs), u128_words(c.rhs)});
    const u128_t sum = c.lhs + c.rhs;
    // The native sum wraps modulo 2^128, so a result below lhs means overflow.
    if (sum < c.lhs) {
      // The literal pins the error id, so changing the constant in SafeAdd makes this fail.
      EXPECT_TRUE(FailsAssertion(runner.run(inputs), 170));
    } else {
      EXPECT_EQ(runner.outputs(inputs), u128_words(sum));
    }
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u128
