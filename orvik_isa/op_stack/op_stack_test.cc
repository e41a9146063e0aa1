/*
 * Tests the operational stack together with the record it keeps of words crossing between
 * registers and underflow memory. The stack tests start from numbered words, so that an expected
 * record can be worked out from the height alone. The UnderflowIO tests cover the functions over
 * such records, and compare the one-pass cancellation with a slow, literal version on random
 * input.
 */
#include "orvik_isa/op_stack/op_stack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/panic.h"

namespace orvik_isa::op_stack {
namespace {

using instruction::OpStackError;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
UnderflowIO R(uint64_t v) { return UnderflowIO::read(b(v)); }
UnderflowIO W(uint64_t v) { return UnderflowIO::write(b(v)); }

// A stack of `n` words 100, 101, ... (bottom first).
OpStack stack_of(std::size_t n) {
  // Index i holds 100 + i, so the top word is 100 + n - 1. The constructor makes no records, so a
  // test sees just those of its own pushes and pops.
  std::vector<BFieldElement> words;
  for (std::size_t i = 0; i < n; ++i) words.push_back(b(100 + i));
  return OpStack(words);
}

TEST(OpStack, PushRecordsTheWordThatLeavesTheRegisters) {
  struct Case {
    std::size_t height;
    UnderflowIO expected;
  };
  // At height 16 the old st15 is the bottom word 100; below 16 there is no underflow word.
  const Case kCases[] = {{16, W(100)}, {15, W(0)}, {17, W(101)}, {0, W(0)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "height=" << c.height);
    OpStack s = stack_of(c.height);
    s.push(b(7));
    EXPECT_EQ(s.peek_at(0), b(7));
    EXPECT_EQ(s.len(), c.height + 1);
    EXPECT_THAT(s.underflow_io_sequence, testing::ElementsAre(c.expected));
  }
}

TEST(OpStack, PopRecordsTheWordThatEntersTheRegisters) {
  struct Case {
    std::size_t height;
    UnderflowIO expected;
  };
  // The recorded word sits at index height - 17, read before the top is removed: height 18 gives
  // index 1, word 101. At height 16 nothing lies below st15, so the record carries 0.
  const Case kCases[] = {{17, R(100)}, {16, R(0)}, {18, R(101)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "height=" << c.height);
    OpStack s = stack_of(c.height);
    const OpStackResult top = s.pop();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(*top, b(100 + c.height - 1));
    EXPECT_THAT(s.underflow_io_sequence, testing::ElementsAre(c.expected));
  }
}

TEST(OpStack, PopFromEmptyStackRecordsAndFails) {
  OpStack s;
  const OpStackResult top = s.pop();
  ASSERT_FALSE(top.has_value());
  EXPECT_EQ(top.error(), OpStackError::too_shallow());
  EXPECT_THAT(s.underflow_io_sequence, testing::ElementsAre(R(0)));

  // pop_multiple stops at the first failure; the pops before it stay made.
  OpStack two = stack_of(2);
  EXPECT_FALSE(two.pop_multiple<5>().has_value());
  EXPECT_EQ(two.len(), 0u);
  // Two pops succeed and the third fails on the empty stack, but it makes its record first, which
  // gives three.
  EXPECT_EQ(two.underflow_io_sequence.size(), 3u);
}

TEST(OpStack, RegisterBelowTheBottomPanics) {
  // Three words fill st0 to st2, so st2 is the bottom word 100 and st3 is the first register to
  // panic.
  OpStack s = stack_of(3);
  EXPECT_EQ(s.peek_at(2), b(100));
  EXPECT_THAT([&] { (void)s.peek_at(3); }, testing::ThrowsMessage<lumera::Panic>(
                                               testing::StrEq("operational stack is too shallow")));
  EXPECT_THAT([&] { (void)s.at(15); }, testing::ThrowsMessage<lumera::Panic>(
                                           testing::StrEq("operational stack is too shallow")));
}

TEST(OpStack, ExtensionFieldElementRoundTrip) {
  OpStack s = stack_of(16);
  const OpStack before = s;
  const XFieldElement x(b(1), b(2), b(3));
  s.push_extension_field_element(x);
  EXPECT_EQ(s.peek_at(0), b(1));
  EXPECT_EQ(s.peek_at(1), b(2));
  EXPECT_EQ(s.peek_at(2), b(3));
  const auto popped = s.pop_extension_field_element();
  ASSERT_TRUE(popped.has_value());
  EXPECT_EQ(*popped, x);
  // Only the words are compared with the earlier copy, because the round trip leaves six records
  // behind.
  EXPECT_EQ(s.stack, before.stack);
  // The pushes happen at heights 16, 17 and 18 and send down 100, 101 and 102. The pops bring the
  // same words back in reverse order, so the records mirror each other.
  EXPECT_THAT(s.underflow_io_sequence,
              testing::ElementsAre(W(100), W(101), W(102), R(102), R(101), R(100)));
}

TEST(OpStack, PopMultipleReturnsTopFirst) {
  OpStack s = stack_of(16);
  // The last value pushed, 4, becomes st0. Five pops take 4 to 8 and leave 9, the first one
  // pushed, on top.
  for (uint64_t v : {9, 8, 7, 6, 5, 4}) s.push(b(v));
  const auto words = s.pop_multiple<5>();
  ASSERT_TRUE(words.has_value());
  EXPECT_THAT(*words, testing::ElementsAre(b(4), b(5), b(6), b(7), b(8)));
  EXPECT_EQ(s.peek_at(0), b(9));
}

TEST(UnderflowIO, CancelDualPairs) {
  struct Case {
    std::vector<UnderflowIO> input, expected;
  };
  // In the third row, removing W(8), R(8) brings W(2) and R(2) together, so they cancel too and
  // W(6) remains. Equal words of one kind, or opposite kinds with different words, stay.
  const Case kCases[] = {
      {{R(42), R(0), W(0)}, {R(42)}},
      {{R(4), W(4), R(9)}, {R(9)}},
      {{W(2), W(8), R(8), R(2), W(6)}, {W(6)}},
      {{R(5), W(6)}, {R(5), W(6)}},
      {{R(5), R(5)}, {R(5), R(5)}},
      {{}, {}},
      {{W(3)}, {W(3)}},
  };
  for (const Case& c : kCases) {
    std::vector<UnderflowIO> s = c.input;
    UnderflowIO::cancel_dual_pairs(s);
    EXPECT_EQ(s, c.expected) << "input size " << c.input.size();
  }
}

// The literal rule: find the first cancelling adjacent pair, remove it, restart.
void cancel_dual_pairs_by_restarting(std::vector<UnderflowIO>& s) {
  for (bool found = true; found && s.size() >= 2;) {
    found = false;
    // Writing the bound as i + 1 < size keeps s[i + 1] in range. The scan stops after an erase,
    // since the removal can create a new pair further left.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i].kind != s[i + 1].kind && s[i].value == s[i + 1].value) {
        s.erase(s.begin() + i, s.begin() + i + 2);
        found = true;
        break;
      }
    }
  }
}

TEST(UnderflowIO, CancelDualPairsMatchesTheRestartingRule) {
  // The fixed seed repeats the same trials on each run. Lengths of 0 to 11 and words of 0 to 2
  // make cancelling pairs frequent, nested ones included.
  std::mt19937_64 rng(20261221);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<UnderflowIO> s(rng() % 12);
    for (UnderflowIO& io : s) io = (rng() & 1) ? R(rng() % 3) : W(rng() % 3);
    std::vector<UnderflowIO> fast = s, slow = s;
    UnderflowIO::cancel_dual_pairs(fast);
    cancel_dual_pairs_by_restarting(slow);
    ASSERT_EQ(fast, slow) << "trial " << trial;
  }
}

TEST(UnderflowIO, IsUniformSequence) {
  // With no elements the predicate is never called, so front() is not evaluated on an empty span.
  EXPECT_TRUE(UnderflowIO::is_uniform_sequence({}));
  // Only the kind counts: W(1), W(2) is uniform despite its different words, while W(1), R(1) is
  // not despite its equal ones.
  const std::vector<UnderflowIO> writes = {W(1), W(2)}, mixed = {W(1), R(1)},
                                 different = {R(5), W(6)};
  EXPECT_TRUE(UnderflowIO::is_uniform_sequence(writes));
  EXPECT_FALSE(UnderflowIO::is_uniform_sequence(mixed));
  EXPECT_FALSE(UnderflowIO::is_uniform_sequence(different));
}

}  // namespace
}  // namespace orvik_isa::op_stack
