/*
 * Checks the signed comparison by its exact instruction listing, by the bodies it imports and by
 * running it in the VM. Operands are laid out as four words each, most significant limb first,
 * with rhs before lhs so that lhs ends on top. Expected results come from the host's own signed
 * 128-bit `<`.
 */
#include "oasm_lib/arithmetic/i128/lt.h"

#include <gtest/gtest.h>

#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::i128 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::i128_t;
using traits::basic_snippet::test_kit::i128_words;
using traits::basic_snippet::test_kit::kI128Max;
using traits::basic_snippet::test_kit::kI128Min;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::u128_t;
using traits::basic_snippet::test_kit::Words;

TEST(I128Lt, Listing) {
  ExpectListing(Lt(),
                "oasmlib_arithmetic_i128_lt: pick 3 push 2147483648 xor place 3 pick 7 push "
                "2147483648 xor place 7 call oasmlib_arithmetic_u128_lt return");
}

// Importing the u128 comparison alone must leave the same library behind, so the signed wrapper
// adds no body of its own; the two entries are the u128 and u64 comparisons.
TEST(I128Lt, ImportsTheU128AndU64Comparisons) {
  Library library;
  static_cast<void>(Lt().code(library));
  Library expected;
  static_cast<void>(expected.import(u128::Lt()));
  EXPECT_EQ(library.all_external_dependencies(), expected.all_external_dependencies());
  EXPECT_EQ(library.all_external_dependencies().size(), 2u);
}

TEST(I128Lt, ComparesAsTwosComplementNumbers) {
  const SnippetRunner runner{Lt()};
  struct Case {
    i128_t rhs, lhs;
  };
  // In the first row lhs = -1 has top limb 0xffffffff and rhs = 0 has 0. The sign flip turns them
  // into 0x7fffffff and 0x80000000, so lhs is less; without it the unsigned comparison would say
  // the opposite. Equal pairs must give 0, as the order is strict.
  const Case kCases[] = {
      {0, -1},
      {-1, 0},
      {kI128Max, kI128Min},
      {kI128Min, kI128Max},
      {-5, -5},
      {kI128Min, kI128Min},
      {-1, -2},
      {-2, -1},
      {1, 0},
      {0, 1},
      {kI128Min + 1, kI128Min},
  };
  Operands operands(127);
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (int i = 0; i < 300; ++i) {
    const i128_t rhs = operands.i128();
    // Every third pair shares its top limb, sign included.
    const u128_t top = static_cast<u128_t>(rhs) >> 96 << 96;
    // The low 96 bits are drawn afresh under the shared top limb, so the lower limbs have to
    // decide; two independent draws would seldom get that far.
    const i128_t lhs =
        i % 3 == 0 ? static_cast<i128_t>(top | (operands.u128() >> 32)) : operands.i128();
    cases.push_back({rhs, lhs});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rhs=" << to_decimal(c.rhs) << " lhs=" << to_decimal(c.lhs));
    EXPECT_EQ(runner.outputs(concat({i128_words(c.rhs), i128_words(c.lhs)})),
              Words{BFieldElement(c.lhs < c.rhs)});
  }
}

TEST(I128Lt, ALimbThatIsNoU32FailsTheVmsCheck) {
  const SnippetRunner runner{Lt()};
  const BFieldElement too_big(uint64_t{1} << 32);
  // Positions 0 and 4 hold the top limbs of rhs and lhs and fail at the sign flip's `xor`; the
  // other six pass it untouched and fail inside the u128 comparison.
  for (size_t position = 0; position < 8; ++position) {
    SCOPED_TRACE(testing::Message() << "position=" << position);
    Words inputs = concat({i128_words(-3), i128_words(4)});
    inputs[position] = too_big;
    EXPECT_TRUE(FailsU32Conversion(runner.run(inputs), too_big));
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::i128
