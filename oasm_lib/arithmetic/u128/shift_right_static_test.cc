/*
 * Checks the static right shift of a u128 for two instances in detail and for six against the
 * native shift. The listing test fixes the label and the multiplier of the instances by 1 and 3,
 * and the fixed cases look at bits that drop out at the bottom or cross from one limb into the
 * next. The templated helper then runs drawn values through shifts from 0 to 32.
 */
#include "oasm_lib/arithmetic/u128/shift_right_static.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u128 {
namespace {

using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::kU128Max;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::pow2_128;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::u128_t;
using traits::basic_snippet::test_kit::u128_words;

TEST(U128ShiftRightStatic, ListingsOfTheInstancesBy1And3) {
  EXPECT_EQ(ShiftRightStatic<1>().entrypoint(), "oasmlib_arithmetic_u128_shift_right_static_1");
  EXPECT_EQ(ShiftRightStatic<3>().entrypoint(), "oasmlib_arithmetic_u128_shift_right_static_3");
  // One template serves both instances: {0} is the shift and {1} the multiplier 2^(32 − N), pushed
  // once for the top limb and once for the other three.
  static constexpr char kListing[] =
      "oasmlib_arithmetic_u128_shift_right_static_{0}: pick 3 push {1} mul place 3 push {1} "
      "xb_mul pick 3 split pick 4 split pick 5 split pick 6 split pop 1 add place 4 add place 3 "
      "add place 2 return";
  ExpectListing(ShiftRightStatic<1>(), fmt::format(kListing, 1, 2147483648));
  // For N = 3 the multiplier is 2^29 = 536870912.
  ExpectListing(ShiftRightStatic<3>(), fmt::format(kListing, 3, 536870912));
}

TEST(U128ShiftRightStatic, By1And3) {
  struct Case {
    u128_t value, shifted;
  };
  {
    const SnippetRunner runner{ShiftRightStatic<1>()};
    const Case kCases[] = {{1, 0}, {pow2_128(127), pow2_128(126)}, {kU128Max, kU128Max >> 1}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "N=1 value=" << to_decimal(c.value));
      EXPECT_EQ(runner.outputs(u128_words(c.value)), u128_words(c.shifted));
    }
  }
  {
    const SnippetRunner runner{ShiftRightStatic<3>()};
    // In the last row the lowest bit of each upper limb crosses into the limb below: 2^32 · 2^−3 =
    // 2^29, and likewise 2^61 and 2^93, while 8 becomes 1. In the row before, 7 lies wholly in the
    // three bits that are dropped.
    const Case kCases[] = {{kU128Max, pow2_128(125) - 1},
                           {pow2_128(32), pow2_128(29)},
                           {7, 0},
                           {pow2_128(96) + pow2_128(64) + pow2_128(32) + 8,
                            pow2_128(93) + pow2_128(61) + pow2_128(29) + 1}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "N=3 value=" << to_decimal(c.value));
      EXPECT_EQ(runner.outputs(u128_words(c.value)), u128_words(c.shifted));
    }
  }
}

// Against the native shift for instances across the range the code supports.
template <uint8_t N>
void ExpectNativeShift(Operands& operands) {
  // Converted to int because a uint8_t would be streamed as a character.
  SCOPED_TRACE(testing::Message() << "N=" << int{N});
  const SnippetRunner runner{ShiftRightStatic<N>()};
  for (int i = 0; i < 40; ++i) {
    const u128_t value = operands.u128();
    SCOPED_TRACE(testing::Message() << "value=" << to_decimal(value));
    EXPECT_EQ(runner.outputs(u128_words(value)), u128_words(value >> N));
  }
}

TEST(U128ShiftRightStatic, AgreesWithNativeShifts) {
  Operands operands(3);
  // N = 0 multiplies by 2^32, so the high halves of the products are the limbs themselves. N = 32
  // multiplies by 1, so those halves are 0 and the limbs come back one place lower.
  ExpectNativeShift<0>(operands);
  ExpectNativeShift<1>(operands);
  ExpectNativeShift<3>(operands);
  ExpectNativeShift<17>(operands);
  ExpectNativeShift<31>(operands);
  ExpectNativeShift<32>(operands);
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u128
