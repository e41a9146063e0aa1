/*
 * Checks the u32 range test on field elements by its listing and by running it on values around
 * 2^32, near the modulus and drawn from both ranges. The expected output is a single word, 1 for a
 * value below 2^32 and 0 otherwise.
 */
#include "oasm_lib/arithmetic/u32/is_u32.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u32 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::kP;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::Words;

TEST(IsU32, Listing) {
  ExpectListing(IsU32(), "oasmlib_arithmetic_u32_is_u32: split pop 1 push 0 eq return");
}

TEST(IsU32, TellsWhetherTheCanonicalValueIsBelow2To32) {
  const SnippetRunner runner{IsU32()};
  struct Case {
    uint64_t value;
    uint64_t is_u32;
  };
  // 2^32 splits into a high half of 1 and a low half of 0, so it shows that the high half decides.
  const Case kCases[] = {
      {0, 1},
      {1, 1},
      {0xffff'ffff, 1},
      {uint64_t{1} << 32, 0},
      {kP - 1, 0},
      {kP - 2, 0},
      {(uint64_t{1} << 32) + 1, 0},
      {0xffff'fffe'ffff'ffff, 0},
      {1ull << 63, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "value=" << c.value);
    EXPECT_EQ(runner.outputs({BFieldElement(c.value)}), Words{BFieldElement(c.is_u32)});
  }

  // The wide draws are reduced modulo p first, so the native comparison below sees the canonical
  // value.
  Operands operands(13);
  for (int i = 0; i < 100; ++i) {
    // Half of them u32 limbs, half of them any field element.
    const uint64_t value = i % 2 == 0 ? operands.limb() : operands.u64() % kP;
    SCOPED_TRACE(testing::Message() << "value=" << value);
    EXPECT_EQ(runner.outputs({BFieldElement(value)}),
              Words{BFieldElement(value < (uint64_t{1} << 32) ? 1 : 0)});
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u32
