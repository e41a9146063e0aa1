/*
 * Checks the static left shift of a u128, first through the exact label and listing of one
 * instance and then by running it. Fixed cases cover the shift by 12, and a templated helper
 * compares further instances with the native shift, including both ends of the supported range.
 */
#include "oasm_lib/arithmetic/u128/shift_left_static.h"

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

TEST(U128ShiftLeftStatic, ListingOfTheInstanceBy12) {
  EXPECT_EQ(ShiftLeftStatic<12>().entrypoint(), "oasmlib_arithmetic_u128_shift_left_static_12");
  // 4096 is 2^12. It is pushed twice because xb_mul consumes its factor while scaling the three
  // lower limbs, and the top limb needs its own multiplication.
  ExpectListing(ShiftLeftStatic<12>(),
                "oasmlib_arithmetic_u128_shift_left_static_12: push 4096 xb_mul pick 3 push 4096 "
                "mul split pick 4 split pick 5 split pick 6 split place 7 add place 6 add place 5 "
                "add place 4 pop 1 return");
}

TEST(U128ShiftLeftStatic, By12) {
  const SnippetRunner runner{ShiftLeftStatic<12>()};
  struct Case {
    u128_t value, shifted;
  };
  // Bit 116 moves to position 128 and is lost, while bit 115 lands on bit 127. The last row
  // crosses a limb boundary: it leaves 0xffff'f000 in the lowest limb and 0xfff in the next.
  const Case kCases[] = {{pow2_128(116), 0},
                         {pow2_128(115), pow2_128(127)},
                         {kU128Max, kU128Max - 4095},
                         {1, 4096},
                         {0xffff'ffff, u128_t{0xffff'ffff} << 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "value=" << to_decimal(c.value));
    EXPECT_EQ(runner.outputs(u128_words(c.value)), u128_words(c.shifted));
  }
}

// Against the native shift for instances across the range the code supports.
template <uint8_t N>
void ExpectNativeShift(Operands& operands) {
  // The int conversion makes the trace print a number, as a uint8_t would be streamed as a
  // character.
  SCOPED_TRACE(testing::Message() << "N=" << int{N});
  const SnippetRunner runner{ShiftLeftStatic<N>()};
  for (int i = 0; i < 40; ++i) {
    const u128_t value = operands.u128();
    SCOPED_TRACE(testing::Message() << "value=" << to_decimal(value));
    EXPECT_EQ(runner.outputs(u128_words(value)), u128_words(value << N));
  }
}

TEST(U128ShiftLeftStatic, AgreesWithNativeShifts) {
  Operands operands(12);
  // With N = 0 the factor is 1 and no bits cross between limbs. With N = 32 it is 2^32, so whole
  // limbs move up by one place.
  ExpectNativeShift<0>(operands);
  ExpectNativeShift<1>(operands);
  ExpectNativeShift<12>(operands);
  ExpectNativeShift<31>(operands);
  ExpectNativeShift<32>(operands);
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u128
