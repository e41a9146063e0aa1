/*
 * Assembles short programs, runs them one step at a time and compares the stack, memory, input,
 * output, jump stack, sponge and emitted calls with expected values. A helper builds a state with
 * chosen top words, a second steps it and hands back the last step's calls, and a third checks an
 * error text together with an unchanged state. Hash, sponge, Merkle and extension-field results
 * are compared with the same computation made directly through Tip5 and XFieldElement, so no
 * digest is written out as a literal. Where a test steps a state several times, later checks
 * depend on the clock, stack and sponge left by earlier steps.
 */
#include "orvik_vm/vm/vm_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

#include "orvik_isa/testing/assemble.h"

namespace orvik_vm::vm {
namespace {

using orvik_isa::instruction::InstructionKind;
using orvik_isa::test_assembly::assemble;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The field modulus. kP - n stands for -n in the tables below, so kP - 1 plus 2 gives 1.
constexpr uint64_t kP = BFieldElement::kP;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// A fresh state of `text`, ten zeros deeper than the initial stack so that every
// instruction has room, with st0, st1, ... overwritten by `top` (st0 first).
VMState state_for(std::string_view text, const std::vector<uint64_t>& top = {},
                  std::vector<BFieldElement> public_input = {},
                  NonDeterminism non_determinism = {}) {
  VMState state(assemble(text), std::move(public_input), std::move(non_determinism));
  // The height becomes 26 and the program digest moves from st11..st15 to st21..st25, so st0..st20
  // read 0 unless `top` overwrites them.
  for (int i = 0; i < 10; ++i) state.op_stack.push(b(0));
  // The setup pushes do not belong to the program, so nothing they recorded may reach the first
  // step's calls. Exact counts such as the 7 calls of merkle_step_mem rely on this.
  state.op_stack.underflow_io_sequence.clear();
  // Overwrites in place, so the height stays 26 whatever the length of `top`, which must not
  // exceed that height.
  for (std::size_t i = 0; i < top.size(); ++i) state.op_stack.at(i) = b(top[i]);
  return state;
}

// Steps `n` times, expecting success; returns the calls of the last step.
CoProcessorCalls step_ok(VMState& state, std::size_t n = 1) {
  CoProcessorCalls last;
  for (std::size_t i = 0; i < n; ++i) {
    StepResult calls = state.step();
    // The streamed text is evaluated only when the check fails, so error() is not reached on a
    // successful step.
    EXPECT_TRUE(calls.has_value()) << "step " << i << ": " << calls.error().to_string();
    // EXPECT_TRUE does not end the function. Returning here keeps the missing value from being
    // dereferenced below, and the caller gets an empty list.
    if (!calls) return {};
    last = std::move(*calls);
  }
  return last;
}

// Steps once, expecting the error text, and checks that the state did not change.
void expect_failure_leaves_state(VMState state, std::string_view message) {
  // The state was taken by value, so this copy and the stepped state are both independent of the
  // caller's. The comparison covers the inputs and memory too, so a handler that consumes a token
  // before it fails is caught.
  const VMState before = state;
  StepResult calls = state.step();
  // ASSERT leaves only this helper, not the calling test. It is needed because error() may be read
  // only when there is no value.
  ASSERT_FALSE(calls.has_value());
  EXPECT_EQ(calls.error().to_string(), message);
  EXPECT_TRUE(state == before) << "the failing step changed the state";
}

// Reads st0 up to st(n-1) as integers, st0 first, the same order that state_for takes. n must not
// exceed the stack height.
std::vector<uint64_t> top_values(const VMState& state, std::size_t n) {
  std::vector<uint64_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(state.op_stack.peek_at(i).value());
  return out;
}

// Drops the other kinds of call but keeps the order, which matters for div_mod because it emits
// two entries.
std::vector<U32Entry> u32_entries(const CoProcessorCalls& calls) {
  std::vector<U32Entry> out;
  for (const CoProcessorCall& c : calls) {
    if (const auto* u = std::get_if<U32Call>(&c)) out.push_back(u->entry);
  }
  return out;
}

// Keeps the order of the accesses, so tests can check the direction and interleaving of reads, not
// just the set of addresses.
std::vector<RamTableCall> ram_calls_of(const CoProcessorCalls& calls) {
  std::vector<RamTableCall> out;
  for (const CoProcessorCall& c : calls) {
    if (const auto* r = std::get_if<RamCall>(&c)) out.push_back(r->call);
  }
  return out;
}

U32Entry entry(InstructionKind kind, uint64_t lhs, uint64_t rhs) {
  return {Instruction(kind), b(lhs), b(rhs)};
}

TEST(VMState, InitialStateHoldsTheProgramDigestAtTheBottom) {
  const VMState state(assemble("halt"), {}, {});
  const Digest digest = state.program.hash();
  ASSERT_EQ(state.op_stack.len(), 16u);
  // Eleven zeros and the five digest words below them make up the 16 words that the stack must
  // hold at least.
  for (std::size_t i = 0; i <= 10; ++i) EXPECT_TRUE(state.op_stack.peek_at(i).is_zero());
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(state.op_stack.peek_at(11 + k), digest.values[k]);
  EXPECT_EQ(state.cycle_count, 0u);
  EXPECT_EQ(state.instruction_pointer, 0u);
  EXPECT_FALSE(state.sponge.has_value());
  EXPECT_FALSE(state.halting);
  EXPECT_TRUE(state.op_stack.underflow_io_sequence.empty());
}

TEST(VMState, InputAndOutput) {
  // 5 is read first and pushed first, so 6 ends on top. The instruction pointer moves to 2 because
  // the argument takes up a program word of its own.
  VMState reader = state_for("read_io 2 halt", {}, {b(5), b(6), b(7)});
  step_ok(reader);
  EXPECT_THAT(top_values(reader, 2), ElementsAre(6, 5));
  EXPECT_THAT(reader.public_input, ElementsAre(b(7)));
  EXPECT_EQ(reader.instruction_pointer, 2u);

  // The count in the message is the number of reads that succeeded. The single token must still be
  // in the input afterwards.
  expect_failure_leaves_state(state_for("read_io 3 halt", {}, {b(5)}),
                              "public input buffer is empty after 1 reads");

  NonDeterminism secrets;
  secrets.individual_tokens = {b(1), b(2), b(3)};
  // `secrets` is passed as an lvalue and so copied, which lets the test refill its tokens and use
  // it again below.
  VMState diviner = state_for("divine 3 halt", {}, {}, secrets);
  step_ok(diviner);
  EXPECT_THAT(top_values(diviner, 3), ElementsAre(3, 2, 1));
  EXPECT_TRUE(diviner.secret_individual_tokens.empty());
  secrets.individual_tokens = {b(1), b(2)};
  expect_failure_leaves_state(state_for("divine 3 halt", {}, {}, secrets),
                              "secret input buffer is empty after 2 reads");

  // Output leaves from the top: 9 is written before 8, and 7 becomes st0.
  VMState writer = state_for("write_io 2 halt", {9, 8, 7});
  step_ok(writer);
  EXPECT_THAT(writer.public_output, ElementsAre(b(9), b(8)));
  EXPECT_EQ(writer.op_stack.peek_at(0), b(7));
}

TEST(VMState, StackManipulation) {
  struct Case {
    std::string_view text;
    std::vector<uint64_t> before, after;
  };
  // Both lists start at st0, and only as many words as `after` holds are compared. In pick 2 the
  // word 3 comes up from st2 and 1 and 2 sink by one; place 2 is the reverse move.
  const Case kCases[] = {
      {"pick 2 halt", {1, 2, 3}, {3, 1, 2}},
      {"place 2 halt", {1, 2, 3}, {2, 3, 1}},
      {"pick 0 halt", {1, 2, 3}, {1, 2, 3}},
      {"place 15 halt", {1, 2, 3}, {2, 3, 0}},
      {"dup 15 halt", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44}, {44, 1, 2, 3}},
      {"swap 3 halt", {1, 2, 3, 4, 5}, {4, 2, 3, 1, 5}},
      {"swap 0 halt", {1, 2}, {1, 2}},
      {"push -1 halt", {1}, {kP - 1, 1}},
      {"pop 3 halt", {1, 2, 3, 4}, {4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VMState state = state_for(c.text, c.before);
    step_ok(state);
    EXPECT_EQ(top_values(state, c.after.size()), c.after);
    // Every instruction in the table has an argument, so each advances the pointer by two words.
    EXPECT_EQ(state.instruction_pointer, 2u);
  }
  // place 15 moves st0 to st15; the old st15 (digest word 4) becomes st14.
  VMState state = state_for("place 15 halt", {7});
  // Saved before the step, because st1..st15 each move up one position when st0 goes to st15.
  const BFieldElement old_st15 = state.op_stack.peek_at(15);
  step_ok(state);
  EXPECT_EQ(state.op_stack.peek_at(15), b(7));
  EXPECT_EQ(state.op_stack.peek_at(14), old_st15);
}

TEST(VMState, Skiz) {
  // The words are skiz at 0, push at 1, its argument at 2 and nop at 3. With st0 equal to 0 the
  // pointer must pass the argument as well, so it goes to 1 + 2 = 3 rather than 2.
  VMState skip = state_for("skiz push 7 nop halt", {0, 5});
  step_ok(skip);
  EXPECT_EQ(skip.instruction_pointer, 3u);
  EXPECT_EQ(skip.program.instructions[3].kind(), InstructionKind::Nop);

  // A nonzero st0 runs the next instruction, so the pointer moves only past skiz itself.
  VMState enter = state_for("skiz push 7 nop halt", {1});
  step_ok(enter);
  EXPECT_EQ(enter.instruction_pointer, 1u);

  // skiz sits at the last address, so there is no instruction after it to skip. The nop runs first
  // and the condition is set to 0 just before the failing step.
  VMState last = state_for("nop skiz", {1, 0});
  step_ok(last);
  last.op_stack.at(0) = b(0);
  // This failure does change the state, so expect_failure_leaves_state cannot be used and the
  // height is compared by hand.
  const std::size_t height = last.op_stack.len();
  StepResult calls = last.step();
  ASSERT_FALSE(calls.has_value());
  EXPECT_EQ(calls.error().to_string(), "instruction pointer points outside of program");
  EXPECT_EQ(last.op_stack.len(), height - 1);  // the condition stays popped
  EXPECT_EQ(last.instruction_pointer, 1u);
}

TEST(VMState, CallReturnRecurse) {
  // call at address 4, destination 10.
  const std::string_view text = "nop nop nop nop call f halt nop nop nop f: recurse";
  VMState state = state_for(text);
  // Four nops and the call. The call takes up words 4 and 5, so the return address is 6, and three
  // nops after halt put f at 10.
  step_ok(state, 5);
  EXPECT_EQ(state.instruction_pointer, 10u);
  ASSERT_EQ(state.jump_stack.size(), 1u);
  EXPECT_EQ(state.jump_stack.back(), std::pair(b(6), b(10)));
  step_ok(state);  // recurse keeps the pair
  EXPECT_EQ(state.instruction_pointer, 10u);
  EXPECT_EQ(state.jump_stack.size(), 1u);

  VMState returning = state_for("nop nop nop nop call f halt nop nop nop f: return");
  // The sixth step is the return: it goes to the first half of the pair, 6, and removes the pair.
  step_ok(returning, 6);
  EXPECT_EQ(returning.instruction_pointer, 6u);
  EXPECT_TRUE(returning.jump_stack.empty());

  for (std::string_view lone : {"return", "recurse", "recurse_or_return"}) {
    SCOPED_TRACE(lone);
    expect_failure_leaves_state(state_for(std::string(lone) + " halt"), "jump stack is empty");
  }
}

TEST(VMState, RecurseOrReturn) {
  const std::string_view text = "call f halt f: recurse_or_return";
  // recurse_or_return compares st5 with st6. The call occupies words 0 and 1, so equal values lead
  // back to 2 and different ones to f at 3, where the pair stays for the next round.
  VMState equal = state_for(text, {0, 0, 0, 0, 0, 4, 4});
  step_ok(equal, 2);
  EXPECT_EQ(equal.instruction_pointer, 2u);  // returned
  EXPECT_TRUE(equal.jump_stack.empty());

  VMState different = state_for(text, {0, 0, 0, 0, 0, 4, 5});
  step_ok(different, 2);
  EXPECT_EQ(different.instruction_pointer, 3u);  // recursed
  EXPECT_EQ(different.jump_stack.size(), 1u);
}

TEST(VMState, Assertions) {
  VMState passing = state_for("assert halt", {1, 9});
  step_ok(passing);
  EXPECT_EQ(passing.op_stack.peek_at(0), b(9));

  // An error id given to the assertion appears in brackets before the values.
  expect_failure_leaves_state(state_for("assert error_id 7 halt", {0, 1}),
                              "assertion failed: [7] expected 1, got 0");
  expect_failure_leaves_state(state_for("assert halt", {0, 1}),
                              "assertion failed: expected 1, got 0");
  // Here the id follows halt, so it belongs to halt and the failed assert reports none.
  expect_failure_leaves_state(state_for("assert halt error_id 3", {5, 1}),
                              "assertion failed: expected 1, got 5");

  // st0..st4 are compared with st5..st9 and one copy is popped, so the other copy is on top and 77
  // rises from st10 to st5.
  VMState vector = state_for("assert_vector halt", {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 77});
  step_ok(vector);
  EXPECT_EQ(vector.op_stack.peek_at(0), b(1));
  EXPECT_EQ(vector.op_stack.peek_at(5), b(77));
  // Positions 1 and 4 both differ (2 against 9, 5 against 6). The message names the first.
  expect_failure_leaves_state(
      state_for("assert_vector error_id -4 halt", {1, 2, 3, 4, 5, 1, 9, 3, 4, 6}),
      "vector assertion failed because stack[1] != stack[6]: [-4] expected 2, got 9");
}

TEST(VMState, MemoryInstructions) {
  // st0 is the address and the words follow it: 8 goes to 100 and 9 to 101, and st0 is left just
  // past them at 102.
  VMState state = state_for("write_mem 2 push 101 read_mem 2 halt", {100, 8, 9});
  CoProcessorCalls writes = step_ok(state);
  EXPECT_EQ(state.ram.at(b(100)), b(8));
  EXPECT_EQ(state.ram.at(b(101)), b(9));
  EXPECT_EQ(state.op_stack.peek_at(0), b(102));
  EXPECT_THAT(ram_calls_of(writes), ElementsAre(RamTableCall{0, b(100), b(8), true},
                                                RamTableCall{0, b(101), b(9), true}));
  // The step has moved the recorded accesses into its result, so none can leak into the next
  // instruction's calls.
  EXPECT_TRUE(state.ram_calls.empty());

  // Pushes 101, the last address written, since read_mem works downwards.
  step_ok(state);
  CoProcessorCalls reads = step_ok(state);
  // Reading 101 and then 100 pushes 9 before 8, which restores the written order, and leaves the
  // pointer at 99. The accesses carry clock 2 because two steps came before.
  EXPECT_THAT(top_values(state, 3), ElementsAre(99, 8, 9));
  EXPECT_THAT(ram_calls_of(reads), ElementsAre(RamTableCall{2, b(101), b(9), false},
                                               RamTableCall{2, b(100), b(8), false}));

  VMState unwritten = state_for("read_mem 1 halt", {500});
  CoProcessorCalls read = step_ok(unwritten);
  EXPECT_THAT(top_values(unwritten, 2), ElementsAre(499, 0));
  EXPECT_THAT(ram_calls_of(read), ElementsAre(RamTableCall{0, b(500), b(0), false}));
  // Reading an absent address yields 0 without creating an entry for it.
  EXPECT_TRUE(unwritten.ram.empty());

  // Addresses are field elements, so the one after kP - 1 is 0.
  VMState wrap = state_for("write_mem 1 halt", {kP - 1, 5});
  step_ok(wrap);
  EXPECT_EQ(wrap.ram.at(b(kP - 1)), b(5));
  EXPECT_EQ(wrap.op_stack.peek_at(0), b(0));

  // write_mem then read_mem at the last address restores the words in order.
  VMState round_trip = state_for("write_mem 5 addi -1 read_mem 5 halt", {10, 1, 2, 3, 4, 5});
  // write_mem leaves the pointer at 15 and addi brings it to 14, the last address written. Reading
  // down to 10 then leaves 9.
  step_ok(round_trip, 3);
  EXPECT_THAT(top_values(round_trip, 6), ElementsAre(9, 1, 2, 3, 4, 5));
}

TEST(VMState, BaseFieldArithmetic) {
  struct Case {
    std::string_view text;
    std::vector<uint64_t> before, after;
  };
  // With kP - 1 as -1, the rows are -1 + 2 = 1, -2 + 5 = 3 and (-1)(-1) = 1. The inverse of 2 is
  // (kP + 1) / 2, as doubling it gives kP + 1, which is 1. The trailing 9 shows how many words
  // were popped.
  const Case kCases[] = {
      {"add halt", {kP - 1, 2, 9}, {1, 9}},
      {"addi 5 halt", {kP - 2, 9}, {3, 9}},
      {"mul halt", {kP - 1, kP - 1, 9}, {1, 9}},
      {"invert halt", {2, 9}, {(kP + 1) / 2, 9}},
      {"eq halt", {4, 4, 9}, {1, 9}},
      {"eq halt", {4, 5, 9}, {0, 9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VMState state = state_for(c.text, c.before);
    step_ok(state);
    EXPECT_EQ(top_values(state, c.after.size()), c.after);
  }
  // A fresh state has 0 in st0, the one element without an inverse.
  expect_failure_leaves_state(state_for("invert halt"), "0 does not have a multiplicative inverse");
}

TEST(VMState, U32Instructions) {
  using K = InstructionKind;
  constexpr uint64_t k2p32 = uint64_t{1} << 32;
  struct Case {
    std::string_view text;
    std::vector<uint64_t> before, after;
    std::vector<U32Entry> entries;
  };
  // split leaves the low half in st0 and the high half in st1. xor emits an And entry, since a xor
  // b = a + b - 2(a and b): 12 + 10 - 16 = 6. pow takes any field element as base in st0 but a u32
  // exponent in st1, and 0 to the power 0 is 1. div_mod on 17 and 5 leaves remainder 2 above
  // quotient 3; its entries pair the remainder with the divisor and the numerator with the
  // quotient.
  const Case kCases[] = {
      {"split halt", {kP - 1}, {0, k2p32 - 1}, {entry(K::Split, 0, k2p32 - 1)}},
      {"split halt", {(7ull << 32) | 9}, {9, 7}, {entry(K::Split, 9, 7)}},
      {"lt halt", {3, 5}, {1}, {entry(K::Lt, 3, 5)}},
      {"lt halt", {5, 5}, {0}, {entry(K::Lt, 5, 5)}},
      {"and halt", {12, 10}, {8}, {entry(K::And, 12, 10)}},
      {"xor halt", {12, 10}, {6}, {entry(K::And, 12, 10)}},
      {"log_2_floor halt", {1}, {0}, {entry(K::Log2Floor, 1, 0)}},
      {"log_2_floor halt", {1ull << 31}, {31}, {entry(K::Log2Floor, 1ull << 31, 0)}},
      {"pow halt", {kP - 1, 3}, {kP - 1}, {entry(K::Pow, kP - 1, 3)}},
      {"pow halt", {0, 0}, {1}, {entry(K::Pow, 0, 0)}},
      {"pow halt", {2, 10}, {1024}, {entry(K::Pow, 2, 10)}},
      {"div_mod halt", {17, 5}, {2, 3}, {entry(K::Lt, 2, 5), entry(K::Split, 17, 3)}},
      {"pop_count halt", {k2p32 - 1}, {32}, {entry(K::PopCount, k2p32 - 1, 0)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " st0=" << c.before[0]);
    VMState state = state_for(c.text, c.before);
    const std::size_t height = state.op_stack.len();
    const CoProcessorCalls calls = step_ok(state);
    EXPECT_EQ(top_values(state, c.after.size()), c.after);
    // Compared as signed numbers because the height may fall: lt removes a word while split adds
    // one.
    EXPECT_EQ(static_cast<int64_t>(state.op_stack.len()) - static_cast<int64_t>(height),
              state.program.instructions[0].op_stack_size_influence());
    EXPECT_EQ(u32_entries(calls), c.entries);
  }
}

TEST(VMState, U32InstructionErrors) {
  constexpr uint64_t k2p32 = uint64_t{1} << 32;
  struct Case {
    std::string_view text;
    std::vector<uint64_t> before;
    std::string message;
  };
  // Some rows fix the order of the checks. When both xor operands are too large, st0 is the one
  // reported, and div_mod with 2^32 over 0 reports the failed conversion, not the division by 0.
  const Case kCases[] = {
      {"lt halt", {k2p32, 1}, "failed to convert BFieldElement 00000000004294967296 into u32"},
      {"lt halt", {1, kP - 1}, "failed to convert BFieldElement -1 into u32"},
      {"and halt", {1, k2p32}, "failed to convert BFieldElement 00000000004294967296 into u32"},
      {"xor halt",
       {k2p32 + 1, k2p32},
       "failed to convert BFieldElement 00000000004294967297 into u32"},
      {"log_2_floor halt", {0}, "the logarithm of 0 does not exist"},
      {"log_2_floor halt",
       {k2p32},
       "failed to convert BFieldElement 00000000004294967296 into u32"},
      {"pow halt", {2, k2p32}, "failed to convert BFieldElement 00000000004294967296 into u32"},
      {"div_mod halt", {17, 0}, "division by 0 is impossible"},
      {"div_mod halt", {k2p32, 0}, "failed to convert BFieldElement 00000000004294967296 into u32"},
      {"pop_count halt", {kP - 1}, "failed to convert BFieldElement -1 into u32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    expect_failure_leaves_state(state_for(c.text, c.before), c.message);
  }
}

std::array<BFieldElement, 10> ten(uint64_t first) {
  std::array<BFieldElement, 10> out;
  for (std::size_t k = 0; k < 10; ++k) out[k] = b(first + k);
  return out;
}

void set_top(VMState& state, std::span<const BFieldElement> words) {
  for (std::size_t i = 0; i < words.size(); ++i) state.op_stack.at(i) = words[i];
}

TEST(VMState, HashMatchesTheHostHash) {
  VMState state = state_for("hash halt");
  // Five more words, so all ten inputs lie in freshly pushed positions.
  for (int i = 0; i < 5; ++i) state.op_stack.push(b(0));
  const std::array<BFieldElement, 10> words = ten(0);
  set_top(state, words);
  const std::size_t height = state.op_stack.len();
  const CoProcessorCalls calls = step_ok(state);
  // Ten words are popped and five digest words pushed.
  EXPECT_EQ(state.op_stack.len(), height - 5);
  const Digest expected = Tip5::hash_chunk(words);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(state.op_stack.peek_at(k), expected.values[k]);

  ASSERT_GE(calls.size(), 1u);
  const auto* trace = std::get_if<PermutationTraceCall>(&calls[0]);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->instruction.kind(), InstructionKind::Hash);
  // Rebuilds the permutation's input: the fixed-length initial state with the ten words, st0
  // first, at its front. The emitted trace must equal the trace of that state.
  Tip5 host = Tip5::new_fixed_length();
  std::copy(words.begin(), words.end(), host.state.begin());
  EXPECT_EQ(*trace->trace, host.trace());
}

TEST(VMState, SpongeInstructionsMatchTheHostSponge) {
  expect_failure_leaves_state(state_for("sponge_absorb halt"),
                              "the Sponge state must be initialized before it can be used");
  expect_failure_leaves_state(state_for("sponge_squeeze halt"),
                              "the Sponge state must be initialized before it can be used");
  expect_failure_leaves_state(state_for("sponge_absorb_mem halt"),
                              "the Sponge state must be initialized before it can be used");

  VMState state = state_for("sponge_init sponge_squeeze sponge_absorb sponge_absorb_mem halt");
  // The host sponge gets the same operations in the same order as the VM. Each comparison depends
  // on the ones before, so leaving out a step on either side breaks all later checks.
  Tip5 host = Tip5::new_variable_length();
  const CoProcessorCalls init = step_ok(state);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SpongeReset>(init[0]));
  ASSERT_TRUE(state.sponge.has_value());
  EXPECT_EQ(state.sponge->state, host.state);

  // squeeze: ten zeros pushed, st0 = word 0; the sponge is permuted.
  const auto squeezed = host.squeeze();
  const CoProcessorCalls squeeze = step_ok(state);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(state.op_stack.peek_at(k), squeezed[k]);
  EXPECT_EQ(state.sponge->state, host.state);
  EXPECT_EQ(std::get<PermutationTraceCall>(squeeze[0]).instruction.kind(),
            InstructionKind::SpongeSqueeze);

  // absorb: ten words popped, st0 first.
  const std::array<BFieldElement, 10> words = ten(30);
  // Overwrites the ten squeezed words, so the absorbed input is known and does not depend on the
  // squeeze.
  set_top(state, words);
  const std::size_t height = state.op_stack.len();
  step_ok(state);
  host.absorb(words);
  EXPECT_EQ(state.sponge->state, host.state);
  EXPECT_EQ(state.op_stack.len(), height - 10);

  // absorb_mem at 50: words at 50..59 (absent ones 0), st0 = 60, st1..st4 = ram[50..53].
  for (uint64_t k = 0; k < 8; ++k) state.ram[b(50 + k)] = b(500 + k);
  state.op_stack.at(0) = b(50);
  const CoProcessorCalls absorb_mem = step_ok(state);
  // Addresses 58 and 59 were not written, so the last two words stay 0 here as they do in the VM.
  std::array<BFieldElement, 10> memory{};
  for (uint64_t k = 0; k < 8; ++k) memory[k] = b(500 + k);
  host.absorb(memory);
  EXPECT_EQ(state.sponge->state, host.state);
  EXPECT_THAT(top_values(state, 5), ElementsAre(60, 500, 501, 502, 503));
  // Ten reads and one permutation. The height does not change, so no operational-stack entries
  // follow.
  ASSERT_EQ(absorb_mem.size(), 11u);
  const std::vector<RamTableCall> reads = ram_calls_of(absorb_mem);
  ASSERT_EQ(reads.size(), 10u);
  for (uint64_t k = 0; k < 10; ++k) {
    EXPECT_EQ(reads[k], (RamTableCall{3, b(50 + k), memory[k], false}));
  }
  // The permutation comes after the reads and is labelled with plain SpongeAbsorb, although
  // sponge_absorb_mem caused it.
  EXPECT_EQ(std::get<PermutationTraceCall>(absorb_mem[10]).instruction.kind(),
            InstructionKind::SpongeAbsorb);
}

Digest digest_of(uint64_t first) {
  Digest d;
  for (std::size_t k = 0; k < 5; ++k) d.values[k] = b(first + k);
  return d;
}

TEST(VMState, MerkleStepMatchesHashPair) {
  const Digest current = digest_of(1), sibling = digest_of(100);
  struct Case {
    uint64_t index;
    Digest expected;
    U32Entry entry;
  };
  // An even index makes the current digest the left input, an odd one the right. Both 4 and 5
  // halve to 2, so only the hash order and the recorded index tell the cases apart.
  const Case kCases[] = {
      {4, Tip5::hash_pair(current, sibling), entry(InstructionKind::Split, 4, 2)},
      {5, Tip5::hash_pair(sibling, current), entry(InstructionKind::Split, 5, 2)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    NonDeterminism nd;
    nd.digests = {sibling};
    VMState state = state_for("merkle_step halt", {1, 2, 3, 4, 5, c.index}, {}, nd);
    const CoProcessorCalls calls = step_ok(state);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(state.op_stack.peek_at(k), c.expected.values[k]);
    EXPECT_EQ(state.op_stack.peek_at(5), b(c.index / 2));
    EXPECT_TRUE(state.secret_digests.empty());
    EXPECT_THAT(u32_entries(calls), ElementsAre(c.entry));
    EXPECT_TRUE(std::holds_alternative<PermutationTraceCall>(calls[0]));

    // The memory variant reads the sibling at st7 and advances it by 5.
    VMState mem = state_for("merkle_step_mem halt", {1, 2, 3, 4, 5, c.index, 0, 70});
    for (std::size_t k = 0; k < 5; ++k) mem.ram[b(70 + k)] = sibling.values[k];
    const CoProcessorCalls mem_calls = step_ok(mem);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(mem.op_stack.peek_at(k), c.expected.values[k]);
    EXPECT_EQ(mem.op_stack.peek_at(5), b(c.index / 2));
    EXPECT_EQ(mem.op_stack.peek_at(7), b(75));
    // One permutation, one u32 entry and five reads, in that order: unlike in sponge_absorb_mem,
    // the permutation comes first.
    ASSERT_EQ(mem_calls.size(), 7u);
    EXPECT_TRUE(std::holds_alternative<PermutationTraceCall>(mem_calls[0]));
    EXPECT_TRUE(std::holds_alternative<U32Call>(mem_calls[1]));
    EXPECT_EQ(ram_calls_of(mem_calls).front(), (RamTableCall{0, b(70), sibling.values[0], false}));
  }

  NonDeterminism nd;
  nd.digests = {sibling};
  // A digest is available here, so the index alone causes the failure, and the digest must remain
  // in the queue.
  expect_failure_leaves_state(
      state_for("merkle_step halt", {0, 0, 0, 0, 0, uint64_t{1} << 32}, {}, nd),
      "failed to convert BFieldElement 00000000004294967296 into u32");
  // The index 3 is valid, so the empty digest queue is what stops the step.
  expect_failure_leaves_state(state_for("merkle_step halt", {0, 0, 0, 0, 0, 3}),
                              "no more secret digests available");
  expect_failure_leaves_state(state_for("merkle_step_mem halt", {0, 0, 0, 0, 0, kP - 1}),
                              "failed to convert BFieldElement -1 into u32");
}

XFieldElement x(uint64_t c0, uint64_t c1, uint64_t c2) { return {b(c0), b(c1), b(c2)}; }

TEST(VMState, ExtensionFieldInstructionsMatchHostArithmetic) {
  const XFieldElement p = x(3, kP - 5, 7), q = x(11, 13, kP - 17);
  const auto run = [](std::string_view text, std::vector<uint64_t> top) {
    VMState state = state_for(text, top);
    step_ok(state);
    return state;
  };
  const auto xfe_at = [](const VMState& s, std::size_t i) {
    return XFieldElement(s.op_stack.peek_at(i), s.op_stack.peek_at(i + 1),
                         s.op_stack.peek_at(i + 2));
  };
  // p lies in st0..st2, q in st3..st5, and 99 marks the first word below them. After xx_add the
  // sum replaces both operands, which lifts 99 from st6 to st3.
  const std::vector<uint64_t> pq = {3, kP - 5, 7, 11, 13, kP - 17, 99};
  EXPECT_EQ(xfe_at(run("xx_add halt", pq), 0), p + q);
  EXPECT_EQ(run("xx_add halt", pq).op_stack.peek_at(3), b(99));
  EXPECT_EQ(xfe_at(run("xx_mul halt", pq), 0), p * q);
  EXPECT_EQ(xfe_at(run("x_invert halt", pq), 0), p.inverse());
  // Two zero coefficients do not make the element zero, so it still has an inverse.
  EXPECT_EQ(xfe_at(run("x_invert halt", {0, 0, 1}), 0), x(0, 0, 1).inverse());
  // The base-field factor is on top in st0, with the extension element below it in st1..st3.
  EXPECT_EQ(xfe_at(run("xb_mul halt", {kP - 2, 3, kP - 5, 7, 99}), 0), p * b(kP - 2));
  expect_failure_leaves_state(state_for("x_invert halt"),
                              "0 does not have a multiplicative inverse");
}

TEST(VMState, DotStepsMatchHostArithmetic) {
  const XFieldElement acc = x(1, 2, 3), lhs = x(4, 5, kP - 6), rhs = x(7, kP - 8, 9);
  // st0 and st1 are the two pointers and st2..st4 the running sum, to which the product is added.
  VMState xx = state_for("xx_dot_step halt", {10, 20, 1, 2, 3});
  for (std::size_t k = 0; k < 3; ++k) {
    xx.ram[b(10 + k)] = lhs.coefficients[k];
    xx.ram[b(20 + k)] = rhs.coefficients[k];
  }
  const CoProcessorCalls xx_calls = step_ok(xx);
  // Each pointer moves past the three coefficients it read, ready for the next step of a longer
  // dot product.
  EXPECT_THAT(top_values(xx, 2), ElementsAre(13, 23));
  const XFieldElement expected = acc + lhs * rhs;
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(xx.op_stack.peek_at(2 + k), expected.coefficients[k]);
  std::vector<uint64_t> addresses;
  for (const RamTableCall& c : ram_calls_of(xx_calls)) addresses.push_back(c.pointer.value());
  // The reads alternate between the operands, one coefficient of each at a time.
  EXPECT_THAT(addresses, ElementsAre(10, 20, 11, 21, 12, 22));

  VMState xb = state_for("xb_dot_step halt", {10, 20, 1, 2, 3});
  xb.ram[b(10)] = b(kP - 4);
  for (std::size_t k = 0; k < 3; ++k) xb.ram[b(20 + k)] = rhs.coefficients[k];
  const CoProcessorCalls xb_calls = step_ok(xb);
  // The left operand is a single base-field word, so its pointer advances by 1 and the other by 3.
  EXPECT_THAT(top_values(xb, 2), ElementsAre(11, 23));
  const XFieldElement expected_xb = acc + rhs * b(kP - 4);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(xb.op_stack.peek_at(2 + k), expected_xb.coefficients[k]);
  // The vector still holds the six addresses of the first variant.
  addresses.clear();
  for (const RamTableCall& c : ram_calls_of(xb_calls)) addresses.push_back(c.pointer.value());
  EXPECT_THAT(addresses, ElementsAre(10, 20, 21, 22));
}

}  // namespace
}  // namespace orvik_vm::vm
