/*
 * Checks the arithmetic right shift by its exact listing, its imports, its results and its
 * failures. The results are compared first with hand-picked values around the limb boundaries and
 * the sign, then with the host's own shift for each amount from 0 to 127. The failure cases also
 * fix the order of the checks: the amount before the limbs, and the limbs from the least
 * significant up. Inputs for the running tests come from one helper, which fixes the stack layout.
 */
#include "oasm_lib/arithmetic/i128/shift_right.h"

#include <gtest/gtest.h>

#include "oasm_lib/arithmetic/u32/is_u32.h"
#include "oasm_lib/arithmetic/u32/shift_left.h"
#include "oasm_lib/arithmetic/u32/shift_right.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::i128 {
namespace {

using traits::basic_snippet::test_kit::BFieldElement;
using traits::basic_snippet::test_kit::concat;
using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::FailsU32Conversion;
using traits::basic_snippet::test_kit::i128_t;
using traits::basic_snippet::test_kit::i128_words;
using traits::basic_snippet::test_kit::kI128Max;
using traits::basic_snippet::test_kit::kI128Min;
using traits::basic_snippet::test_kit::kP;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::pow2_128;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::to_decimal;
using traits::basic_snippet::test_kit::Words;

// The listing covers the main body and both helper blocks, `by_32n` and `early_return`, which
// belong to this snippet and are not library imports. Error ids appear as literals, so changing a
// constant in the header shows up here.
TEST(I128ShiftRight, Listing) {
  ExpectListing(
      ShiftRight(),
      "oasmlib_arithmetic_i128_shift_right: dup 4 dup 4 dup 4 dup 4 push 128 dup 5 lt assert "
      "error_id 324 call oasmlib_arithmetic_u32_is_u32 assert error_id 320 call "
      "oasmlib_arithmetic_u32_is_u32 assert error_id 321 call oasmlib_arithmetic_u32_is_u32 "
      "assert error_id 322 call oasmlib_arithmetic_u32_is_u32 assert error_id 323 dup 4 push 31 "
      "call oasmlib_arithmetic_u32_shift_right hint msb = stack[0] call "
      "oasmlib_arithmetic_i128_shift_right_by_32n dup 1 push 0 eq dup 0 skiz call "
      "oasmlib_arithmetic_i128_shift_right_early_return skiz return push 32 dup 2 push -1 mul "
      "add push 4294967295 dup 2 mul dup 1 call oasmlib_arithmetic_u32_shift_left pick 7 dup 0 "
      "dup 3 call oasmlib_arithmetic_u32_shift_left place 2 dup 5 call "
      "oasmlib_arithmetic_u32_shift_right add swap 7 dup 0 dup 3 call "
      "oasmlib_arithmetic_u32_shift_left place 2 dup 5 call oasmlib_arithmetic_u32_shift_right "
      "add swap 6 dup 0 dup 3 call oasmlib_arithmetic_u32_shift_left place 2 dup 5 call "
      "oasmlib_arithmetic_u32_shift_right add swap 5 pick 4 call "
      "oasmlib_arithmetic_u32_shift_right add place 2 pop 2 return "
      "oasmlib_arithmetic_i128_shift_right_by_32n: push 32 dup 2 lt skiz return push 4294967295 "
      "dup 1 mul place 6 pick 2 pop 1 pick 1 addi -32 place 1 recurse "
      "oasmlib_arithmetic_i128_shift_right_early_return: place 2 pop 2 return");
}

TEST(I128ShiftRight, ImportsTheThreeU32Snippets) {
  Library library;
  static_cast<void>(ShiftRight().code(library));
  Library expected;
  static_cast<void>(expected.import(u32::IsU32()));
  static_cast<void>(expected.import(u32::ShiftRight()));
  static_cast<void>(expected.import(u32::ShiftLeft()));
  EXPECT_EQ(library.all_external_dependencies(), expected.all_external_dependencies());
}

// The amount goes last and so ends on top of the stack, above the least significant limb of arg.
Words inputs(i128_t arg, uint64_t shamt) {
  return concat({i128_words(arg), Words{BFieldElement(shamt)}});
}

TEST(I128ShiftRight, RoundsTowardMinusInfinity) {
  const SnippetRunner runner{ShiftRight()};
  struct Case {
    i128_t arg;
    uint64_t shamt;
    i128_t res;
  };
  // Rounding is toward minus infinity, so -7 shifted by 1 gives -4 and not -3: the low limb
  // 0xfffffff9 becomes 0x7ffffffc, and the sign bit entering from above adds 0x80000000. For
  // kI128Min shifted by 127, three loop rounds leave the amount 31 and the low limb 0x80000000
  // under three all-ones limbs; that limb then becomes 1 + 0xfffffffe = 0xffffffff, which makes
  // the result -1.
  const Case kCases[] = {
      {12345, 0, 12345},
      {-12345, 0, -12345},
      // Whole limbs only: the loop, then the early exit.
      {static_cast<i128_t>(pow2_128(100)), 64, static_cast<i128_t>(pow2_128(36))},
      {-1, 32, -1},
      {kI128Min, 32, kI128Min >> 32},
      {kI128Min, 64, kI128Min >> 64},
      {kI128Max, 96, kI128Max >> 96},
      {-1, 127, -1},
      {kI128Min, 127, -1},
      {kI128Max, 127, 0},
      {-7, 1, -4},
      {-8, 2, -2},
      {7, 1, 3},
      {kI128Min, 1, kI128Min / 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "arg=" << to_decimal(c.arg) << " shamt=" << c.shamt);
    EXPECT_EQ(runner.outputs(inputs(c.arg, c.shamt)), i128_words(c.res));
  }
}

TEST(I128ShiftRight, AgreesWithNativeShiftsForEveryAmount) {
  const SnippetRunner runner{ShiftRight()};
  Operands operands(324);
  // The range takes in 0, 32, 64 and 96, which leave through the early exit, and amounts needing
  // zero to three loop rounds before the bitwise part.
  for (uint64_t shamt = 0; shamt < 128; ++shamt) {
    for (int i = 0; i < 6; ++i) {
      // Whatever is drawn, i = 0 sets bit 127 and i = 1 clears it, so each amount meets both a
      // negative and a nonnegative value.
      i128_t arg = operands.i128();
      // Half of them with either sign forced.
      if (i == 0) arg |= kI128Min;
      if (i == 1) arg &= kI128Max;
      SCOPED_TRACE(testing::Message() << "arg=" << to_decimal(arg) << " shamt=" << shamt);
      EXPECT_EQ(runner.outputs(inputs(arg, shamt)), i128_words(arg >> shamt));
    }
  }
}

TEST(I128ShiftRight, RefusesBadAmountsAndLimbs) {
  const SnippetRunner runner{ShiftRight()};
  // 128 is the first amount refused, and 0xffffffff is the largest that still passes the VM's u32
  // check and so reaches the assertion.
  for (const uint64_t shamt : {uint64_t{128}, uint64_t{129}, uint64_t{0xffff'ffff}}) {
    SCOPED_TRACE(testing::Message() << "shamt=" << shamt);
    EXPECT_TRUE(FailsAssertion(runner.run(inputs(-1, shamt)), 324));
  }
  // An amount that is no u32 stops the bound check's `lt`.
  for (const uint64_t shamt : {uint64_t{1} << 32, kP - 1}) {
    SCOPED_TRACE(testing::Message() << "shamt=" << shamt);
    EXPECT_TRUE(FailsU32Conversion(runner.run(inputs(-1, shamt)), BFieldElement(shamt)));
  }

  // Limbs are checked from the least significant up: the lowest bad limb decides.
  struct Case {
    std::vector<size_t> bad_limbs;  // 0 the least significant
    int error_id;
  };
  const Case kCases[] = {{{0}, 320},    {{1}, 321},          {{2}, 322},   {{3}, 323},
                         {{3, 1}, 321}, {{0, 1, 2, 3}, 320}, {{2, 3}, 322}};
  for (const Case& c : kCases) {
    // The first value has low 32 bits that look like a plain 7, so a check that truncated would
    // miss it; the second is the largest field element.
    for (const uint64_t bad : {(uint64_t{1} << 32) + 7, kP - 1}) {
      SCOPED_TRACE(testing::Message() << "error id " << c.error_id << " limb value " << bad);
      // The amount 1 is valid, so the bound check passes and the failure can only come from a
      // limb.
      Words words = inputs(5, 1);
      // Words run from the most significant limb down, so limb 0 sits at index 3 and limb 3 at
      // index 0; index 4 is the amount.
      for (const size_t limb : c.bad_limbs) words[3 - limb] = BFieldElement(bad);
      EXPECT_TRUE(FailsAssertion(runner.run(words), c.error_id));
    }
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic::i128
