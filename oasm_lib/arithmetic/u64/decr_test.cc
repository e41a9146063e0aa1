/*
 * Checks subtraction of 1 from a u64 held as two limbs: the instruction listing, the borrow
 * between the limbs, and the assertion that stops the input 0. Expected words come from native
 * subtraction.
 */
#include "oasm_lib/arithmetic/u64/decr.h"

#include <gtest/gtest.h>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::arithmetic::u64 {
namespace {

using traits::basic_snippet::test_kit::ExpectListing;
using traits::basic_snippet::test_kit::FailsAssertion;
using traits::basic_snippet::test_kit::Operands;
using traits::basic_snippet::test_kit::SnippetRunner;
using traits::basic_snippet::test_kit::u64_words;

TEST(U64Decr, ListingWithItsCarryBlockAfterTheBody) {
  ExpectListing(Decr(),
                "oasmlib_arithmetic_u64_decr: addi -1 dup 0 push -1 eq skiz call "
                "oasmlib_arithmetic_u64_decr_propagate_carry return "
                "oasmlib_arithmetic_u64_decr_propagate_carry: add dup 0 push -1 eq push 0 eq "
                "assert error_id 110 push 4294967295 return");
}

TEST(U64Decr, BorrowsFromTheHighLimb) {
  const SnippetRunner runner{Decr()};
  struct Case {
    uint64_t arg;
  };
  // 2^32 is the limbs (1, 0): the low limb becomes −1, so the carry block lowers the high limb to
  // 0 and sets the low one to 2^32 − 1. For 1 and 2^32 + 1 the low limb just drops to 0 and no
  // borrow happens.
  const Case kCases[] = {
      {1},           {uint64_t{1} << 32},    {~uint64_t{0}}, {(uint64_t{1} << 32) + 1},
      {0xffff'ffff}, {0x8000'0000'0000'0000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "arg=" << c.arg);
    EXPECT_EQ(runner.outputs(u64_words(c.arg)), u64_words(c.arg - 1));
  }

  Operands operands(110);
  for (int i = 0; i < 200; ++i) {
    const uint64_t arg = operands.u64();
    SCOPED_TRACE(testing::Message() << "arg=" << arg);
    // Native 0 − 1 would wrap to 2^64 − 1, whereas the snippet fails.
    if (arg == 0) {
      EXPECT_TRUE(FailsAssertion(runner.run(u64_words(arg)), 110));
    } else {
      EXPECT_EQ(runner.outputs(u64_words(arg)), u64_words(arg - 1));
    }
  }
}

TEST(U64Decr, ZeroFails) {
  EXPECT_TRUE(FailsAssertion(SnippetRunner{Decr()}.run(u64_words(0)), 110));
}

}  // namespace
}  // namespace oasm_lib::arithmetic::u64
