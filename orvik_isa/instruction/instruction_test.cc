/*
 * Compares the instruction type, its opcode decoder and its error values with expectations written
 * out by hand. One table, `kTable`, drives two tests: one compares each row with the library's
 * accessors, the other derives rules about the opcode bits from the same rows. The remaining tests
 * are mostly local lists of cases run through a loop, where an empty optional stands for an
 * instruction without an argument or for an expected refusal. Results that can fail are first
 * tested with an `ASSERT_` macro, so that a wrong outcome ends the test before the value or error
 * is dereferenced. Tests share no mutable state and can run in any order.
 */
#include "orvik_isa/instruction/instruction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace orvik_isa::instruction {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
// The field's modulus, so `kP - 1` is the largest element value. The text form prints that element
// as -1, which is why it serves below as both the upper extreme and a negative number.
constexpr uint64_t kP = BFieldElement::kP;
using K = InstructionKind;

// The instruction table, written out independently of the library's own table. Stack change
// is given for the argument's default (N1) and, for word counts, per word.
struct Row {
  K kind;
  const char* name;
  const char* mnemonic;
  uint32_t opcode;
  ArgumentKind arg;
  // Program words taken up: 2 with an argument, 1 without.
  std::size_t size;
  int32_t change_n1;  // op_stack_size_influence with the default argument
  int32_t change_n5;  // ... with N5 (equal to change_n1 without a word count)
};
// Short names that keep each table row on one line.
constexpr ArgumentKind kNo = ArgumentKind::kNone, kWc = ArgumentKind::kWordCount,
                       kSr = ArgumentKind::kStackRegister, kEl = ArgumentKind::kElement,
                       kDe = ArgumentKind::kDestination;
// Rows must stay in enumerator order, because the first test compares the row number with
// `variant_index()`. The order also matters to the rank check in OpcodeBitRules, which expects the
// opcodes of a class to rise from row to row. A new instruction therefore needs its row at the
// position of its enumerator.
const Row kTable[] = {
    {K::Pop, "Pop", "pop", 3, kWc, 2, -1, -5},
    {K::Push, "Push", "push", 1, kEl, 2, 1, 1},
    {K::Divine, "Divine", "divine", 9, kWc, 2, 1, 5},
    {K::Pick, "Pick", "pick", 17, kSr, 2, 0, 0},
    {K::Place, "Place", "place", 25, kSr, 2, 0, 0},
    {K::Dup, "Dup", "dup", 33, kSr, 2, 1, 1},
    {K::Swap, "Swap", "swap", 41, kSr, 2, 0, 0},
    {K::Halt, "Halt", "halt", 0, kNo, 1, 0, 0},
    {K::Nop, "Nop", "nop", 8, kNo, 1, 0, 0},
    {K::Skiz, "Skiz", "skiz", 2, kNo, 1, -1, -1},
    {K::Call, "Call", "call", 49, kDe, 2, 0, 0},
    {K::Return, "Return", "return", 16, kNo, 1, 0, 0},
    {K::Recurse, "Recurse", "recurse", 24, kNo, 1, 0, 0},
    {K::RecurseOrReturn, "RecurseOrReturn", "recurse_or_return", 32, kNo, 1, 0, 0},
    {K::Assert, "Assert", "assert", 10, kNo, 1, -1, -1},
    {K::ReadMem, "ReadMem", "read_mem", 57, kWc, 2, 1, 5},
    {K::WriteMem, "WriteMem", "write_mem", 11, kWc, 2, -1, -5},
    {K::Hash, "Hash", "hash", 18, kNo, 1, -5, -5},
    {K::AssertVector, "AssertVector", "assert_vector", 26, kNo, 1, -5, -5},
    {K::SpongeInit, "SpongeInit", "sponge_init", 40, kNo, 1, 0, 0},
    {K::SpongeAbsorb, "SpongeAbsorb", "sponge_absorb", 34, kNo, 1, -10, -10},
    {K::SpongeAbsorbMem, "SpongeAbsorbMem", "sponge_absorb_mem", 48, kNo, 1, 0, 0},
    {K::SpongeSqueeze, "SpongeSqueeze", "sponge_squeeze", 56, kNo, 1, 10, 10},
    {K::Add, "Add", "add", 42, kNo, 1, -1, -1},
    {K::AddI, "AddI", "addi", 65, kEl, 2, 0, 0},
    {K::Mul, "Mul", "mul", 50, kNo, 1, -1, -1},
    {K::Invert, "Invert", "invert", 64, kNo, 1, 0, 0},
    {K::Eq, "Eq", "eq", 58, kNo, 1, -1, -1},
    {K::Split, "Split", "split", 4, kNo, 1, 1, 1},
    {K::Lt, "Lt", "lt", 6, kNo, 1, -1, -1},
    {K::And, "And", "and", 14, kNo, 1, -1, -1},
    {K::Xor, "Xor", "xor", 22, kNo, 1, -1, -1},
    {K::Log2Floor, "Log2Floor", "log_2_floor", 12, kNo, 1, 0, 0},
    {K::Pow, "Pow", "pow", 30, kNo, 1, -1, -1},
    {K::DivMod, "DivMod", "div_mod", 20, kNo, 1, 0, 0},
    {K::PopCount, "PopCount", "pop_count", 28, kNo, 1, 0, 0},
    {K::XxAdd, "XxAdd", "xx_add", 66, kNo, 1, -3, -3},
    {K::XxMul, "XxMul", "xx_mul", 74, kNo, 1, -3, -3},
    {K::XInvert, "XInvert", "x_invert", 72, kNo, 1, 0, 0},
    {K::XbMul, "XbMul", "xb_mul", 82, kNo, 1, -1, -1},
    {K::ReadIo, "ReadIo", "read_io", 73, kWc, 2, 1, 5},
    {K::WriteIo, "WriteIo", "write_io", 19, kWc, 2, -1, -5},
    {K::MerkleStep, "MerkleStep", "merkle_step", 36, kNo, 1, 0, 0},
    {K::MerkleStepMem, "MerkleStepMem", "merkle_step_mem", 44, kNo, 1, 0, 0},
    {K::XxDotStep, "XxDotStep", "xx_dot_step", 80, kNo, 1, 0, 0},
    {K::XbDotStep, "XbDotStep", "xb_dot_step", 88, kNo, 1, 0, 0},
};

TEST(Instruction, TableOfAllInstructions) {
  // Must stop the test on a mismatch, since the loop indexes `kTable` up to `kNumInstructions` and
  // a shorter table would be read past its end.
  ASSERT_EQ(std::size(kTable), kNumInstructions);
  for (std::size_t idx = 0; idx < kNumInstructions; ++idx) {
    const Row& r = kTable[idx];
    SCOPED_TRACE(r.name);
    // Built from the kind alone, so a word count is N1 here and the stack change below is the one
    // for a single word.
    const Instruction i(r.kind);
    EXPECT_EQ(i.variant_index(), idx);
    EXPECT_EQ(i.name(), r.name);
    // Only the start is compared, because the debug form goes on with the argument where there is
    // one, as in "Pop(N1)".
    EXPECT_EQ(i.debug_string().substr(0, i.name().size()), r.name);
    EXPECT_EQ(i.mnemonic(), r.mnemonic);
    EXPECT_EQ(i.opcode(), r.opcode);
    EXPECT_EQ(i.opcode_b(), BFieldElement(r.opcode));
    EXPECT_EQ(i.argument_kind(), r.arg);
    EXPECT_EQ(i.size(), r.size);
    EXPECT_EQ(i.op_stack_size_influence(), r.change_n1);
    // `with_word_count` panics for a kind that takes no word count, so the N5 column is read for
    // these rows only. For Pop the change is -1 * 5 = -5.
    if (r.arg == kWc) {
      EXPECT_EQ(Instruction::with_word_count(r.kind, WordCount::N5).op_stack_size_influence(),
                r.change_n5);
    }
    // Stops at bit 6 because `ib` panics from 7 on. Seven bits are enough: the largest opcode is
    // 88, below 2^7 = 128.
    for (uint32_t k = 0; k < 7; ++k) {
      EXPECT_EQ(i.ib(k), BFieldElement((r.opcode >> k) & 1)) << "bit " << k;
    }
  }
}

// What the opcode bits mean: bit 0 = takes an argument (size 2), bit 1 = shrinks the stack,
// bit 2 = makes u32 co-processor entries, bits 3..6 = rank within the class of bits 0..2.
TEST(Instruction, OpcodeBitRules) {
  // Listed by hand, since the library's table has no field for this property and only bit 2 of the
  // opcode shows it.
  const std::set<K> kU32 = {K::Split, K::Lt,     K::And,      K::Xor,        K::Log2Floor,
                            K::Pow,   K::DivMod, K::PopCount, K::MerkleStep, K::MerkleStepMem};
  std::set<uint32_t> opcodes;
  // One counter for each value of the low three bits, holding the rank that the next instruction
  // of that class must have.
  uint32_t next_rank[8] = {};
  int n_with_arg = 0, n_shrinking = 0;
  for (const Row& r : kTable) {
    SCOPED_TRACE(r.name);
    const Instruction i(r.kind);
    const uint32_t op = i.opcode();
    // Keeps each opcode within the seven bits that `ib` can return.
    EXPECT_LT(op, 128u);
    EXPECT_TRUE(opcodes.insert(op).second) << "duplicate opcode " << op;
    EXPECT_EQ(op & 1, i.has_arg() ? 1u : 0u);
    EXPECT_EQ(op & 1, i.size() == 2 ? 1u : 0u);
    // The default word count is enough here: the change is a fixed sign times n, and n is at least
    // 1, so no argument can turn growth into shrinkage.
    EXPECT_EQ((op >> 1) & 1, i.op_stack_size_influence() < 0 ? 1u : 0u);
    EXPECT_EQ((op >> 2) & 1, kU32.contains(r.kind) ? 1u : 0u);
    // Ranks in a class must run from 0 without gaps, in table order. The class with low bits 1
    // begins with push 1, divine 9 and pick 17, which shifted right by 3 give ranks 0, 1 and 2. A
    // new opcode thus takes the next free rank of its class, and its row has to come after the
    // others of that class.
    EXPECT_EQ(op >> 3, next_rank[op & 7]++) << "rank within class " << (op & 7);
    n_with_arg += i.has_arg();
    n_shrinking += i.op_stack_size_influence() < 0;
  }
  // Ten instructions have low bits 1 and three have low bits 3. The totals catch a change that
  // alters a row and its opcode consistently and so passes the checks above.
  EXPECT_EQ(n_with_arg, 13);
  EXPECT_EQ(n_shrinking, 18);
}

TEST(Instruction, DecodingOpcodes) {
  struct Case {
    uint32_t opcode;
    // Empty when the number must be refused with InvalidOpcode.
    std::optional<Instruction> expected;
  };
  // Decoding yields the default argument, hence `push 0`, `pop 1` and `call 0`. Among the refused
  // numbers, 5 and 7 fall in classes that have no instruction, 89 lies just past the highest
  // opcode, and 128 needs an eighth bit. The last is the largest 32-bit value: it still fits, so
  // it is an invalid opcode and not an out-of-range one.
  const Case kCases[] = {
      {0, Instruction(K::Halt)},
      {1, Instruction::push(BFieldElement(0))},
      {3, Instruction::pop(WordCount::N1)},
      {17, Instruction::pick(StackRegister::ST0)},
      {49, Instruction::call(BFieldElement(0))},
      {88, Instruction(K::XbDotStep)},
      {5, std::nullopt},
      {7, std::nullopt},
      {89, std::nullopt},
      {128, std::nullopt},
      {0xFFFF'FFFF, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.opcode);
    const auto got = instruction_from_opcode(c.opcode);
    // The overload for field elements must agree with the integer one, in the result as well as in
    // the error, for any value that fits in 32 bits.
    const auto got_b = instruction_from_opcode(BFieldElement(c.opcode));
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
      ASSERT_TRUE(got_b.has_value());
      EXPECT_EQ(*got_b, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), InstructionError(InstructionError::InvalidOpcode{c.opcode}));
      EXPECT_EQ(got.error().to_string(), fmt::format("opcode {} is invalid", c.opcode));
      ASSERT_FALSE(got_b.has_value());
      EXPECT_EQ(got_b.error(), got.error());
    }
  }

  // The smallest value that no longer fits in 32 bits, and the largest element. Both have 32 zero
  // low bits, so a decoder that truncated them would see opcode 0 and return `halt`; the error
  // shows that the range is checked first.
  for (const uint64_t big : {uint64_t{1} << 32, kP - 1}) {
    SCOPED_TRACE(big);
    const auto got = instruction_from_opcode(BFieldElement(big));
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().holds<InstructionError::OutOfRangeOpcode>());
    EXPECT_EQ(got.error().to_string(),
              "opcode is out of range: out of range integral type conversion attempted");
  }
}

// Every number below 2^8 either decodes to the one instruction with that opcode, whose
// opcode is that number, or is refused; the map agrees with the decoder.
TEST(Instruction, DecodingIsExhaustiveAndMatchesTheMap) {
  const auto& map = opcode_to_instruction_map();
  EXPECT_EQ(map.size(), kNumInstructions);
  int decoded = 0;
  for (uint32_t op = 0; op < 256; ++op) {
    const auto got = instruction_from_opcode(op);
    const auto it = map.find(op);
    // Checks both directions at once: a number decodes exactly when the map has an entry for it.
    // It also guards the use of `it->second` below.
    ASSERT_EQ(got.has_value(), it != map.end()) << op;
    if (!got) continue;
    ++decoded;
    EXPECT_EQ(got->opcode(), op);
    // Equality includes the argument, so the decoder and the map must both carry the default one.
    EXPECT_EQ(*got, it->second);
  }
  // Together with the map's size this shows that no entry has a key of 256 or more.
  EXPECT_EQ(decoded, 46);
}

TEST(Instruction, ArgAndStackInfluence) {
  struct Case {
    Instruction instruction;
    // The value `arg()` must return, empty for an instruction without an argument.
    std::optional<uint64_t> arg;
    int32_t influence;
  };
  // A word count is stored as n - 1 but reported as n, so N5 must give 5 and not 4. ST0 gives a
  // present 0, which is different from the empty result of `nop`.
  const Case kCases[] = {
      {Instruction::pop(WordCount::N5), 5, -5},
      {Instruction::pop(WordCount::N3), 3, -3},
      {Instruction::read_io(WordCount::N5), 5, 5},
      {Instruction::write_mem(WordCount::N1), 1, -1},
      {Instruction::swap(StackRegister::ST0), 0, 0},
      {Instruction::pick(StackRegister::ST7), 7, 0},
      {Instruction::dup(StackRegister::ST15), 15, 1},
      {Instruction(K::Nop), std::nullopt, 0},
      {Instruction(K::SpongeSqueeze), std::nullopt, 10},
      {Instruction(K::SpongeAbsorb), std::nullopt, -10},
      {Instruction::call(BFieldElement(12)), 12, 0},
      {Instruction::push(BFieldElement(kP - 1)), kP - 1, 1},
      {Instruction::addi(BFieldElement(7)), 7, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.instruction.to_string());
    const auto arg = c.instruction.arg();
    // Presence is compared before the value, so an argument of 0 cannot pass for a missing one.
    ASSERT_EQ(arg.has_value(), c.arg.has_value());
    if (arg) {
      EXPECT_EQ(arg->value(), *c.arg);
    }
    EXPECT_EQ(c.instruction.op_stack_size_influence(), c.influence);
  }
}

TEST(Instruction, InstructionBits) {
  // The expected bits follow from the opcodes: push is 1, pop is 3 (binary 11) and split is 4
  // (binary 100). XbDotStep is 88 (binary 1011000) and XxDotStep is 80 (binary 1010000), so they
  // share bit 6 and differ in bit 3.
  EXPECT_EQ(Instruction::push(BFieldElement(0)).ib(0), BFieldElement(1));
  EXPECT_EQ(Instruction(K::Halt).ib(0), BFieldElement(0));
  EXPECT_EQ(Instruction::pop(WordCount::N1).ib(1), BFieldElement(1));
  EXPECT_EQ(Instruction(K::Split).ib(2), BFieldElement(1));
  EXPECT_EQ(Instruction(K::XbDotStep).ib(6), BFieldElement(1));
  EXPECT_EQ(Instruction(K::XxDotStep).ib(6), BFieldElement(1));
  EXPECT_EQ(Instruction(K::XbDotStep).ib(3), BFieldElement(1));
  EXPECT_EQ(Instruction(K::XxDotStep).ib(3), BFieldElement(0));
  // 7 is the first index refused. The cast to void is there because `ib` is marked nodiscard.
  EXPECT_THAT([] { (void)Instruction(K::Halt).ib(7); },
              ThrowsMessage<lumera::Panic>(HasSubstr("instruction bit")));
}

TEST(Instruction, TextAndDebugForms) {
  struct Case {
    Instruction instruction;
    const char* text;
    const char* debug;
  };
  // The text form writes small elements as signed numbers: 256 and -256 are still short, while 257
  // is padded with zeros to 20 digits. The debug form instead shows the plain value, so -256
  // appears as kP - 256.
  const Case kCases[] = {
      {Instruction::push(BFieldElement(kP - 1)), "push -1",
       "Push(BFieldElement(18446744069414584320))"},
      {Instruction::push(BFieldElement(256)), "push 256", "Push(BFieldElement(256))"},
      {Instruction::push(BFieldElement(257)), "push 00000000000000000257",
       "Push(BFieldElement(257))"},
      {Instruction::addi(BFieldElement(kP - 256)), "addi -256",
       "AddI(BFieldElement(18446744069414584065))"},
      {Instruction::pop(WordCount::N5), "pop 5", "Pop(N5)"},
      {Instruction::place(StackRegister::ST13), "place 13", "Place(ST13)"},
      {Instruction::call(BFieldElement(12)), "call 12", "Call(BFieldElement(12))"},
      {Instruction(K::Log2Floor), "log_2_floor", "Log2Floor"},
      {Instruction(K::RecurseOrReturn), "recurse_or_return", "RecurseOrReturn"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.instruction.to_string(), c.text);
    EXPECT_EQ(c.instruction.debug_string(), c.debug);
  }
  // A label is printed bare in the text form and quoted in the debug form, unlike an address.
  const auto labelled = AnInstruction<std::string>::call("loop_body-2");
  EXPECT_EQ(labelled.to_string(), "call loop_body-2");
  EXPECT_EQ(labelled.debug_string(), "Call(\"loop_body-2\")");
}

TEST(Instruction, EqualityComparesKindAndArgumentOnly) {
  EXPECT_EQ(Instruction::pop(WordCount::N2), Instruction::pop(WordCount::N2));
  EXPECT_NE(Instruction::pop(WordCount::N2), Instruction::pop(WordCount::N3));
  // Both store the same word count, so only the kind tells them apart; the same holds for push and
  // addi in the next check.
  EXPECT_NE(Instruction::pop(WordCount::N1), Instruction::divine(WordCount::N1));
  EXPECT_NE(Instruction::push(BFieldElement(1)), Instruction::addi(BFieldElement(1)));
  EXPECT_NE(Instruction::call(BFieldElement(1)), Instruction::call(BFieldElement(2)));
  // Building from the kind alone is the same as passing the default argument explicitly.
  EXPECT_EQ(Instruction(K::Pick), Instruction::pick(StackRegister::ST0));
}

TEST(Instruction, MapCallAddressReplacesOnlyTheDestination) {
  using Labelled = AnInstruction<std::string>;
  // Stands in for a label table: the address is the label's length, so "abc" resolves to 3.
  const auto resolve = [](const std::string& label) { return BFieldElement(label.size()); };
  EXPECT_EQ(Labelled::call("abc").map_call_address(resolve), Instruction::call(BFieldElement(3)));
  // The function is called for `call` only. Other kinds must bring their stored argument across to
  // the new destination type, here the element and below the register number.
  EXPECT_EQ(Labelled::push(BFieldElement(9)).map_call_address(resolve),
            Instruction::push(BFieldElement(9)));
  EXPECT_EQ(Labelled::dup(StackRegister::ST4).map_call_address(resolve),
            Instruction::dup(StackRegister::ST4));
}

TEST(Instruction, WrongArgumentSortPanics) {
  // Word counts and registers share one stored byte, so without this check a `dup` could silently
  // take a word count as its register.
  EXPECT_THAT([] { (void)Instruction::with_word_count(K::Dup, WordCount::N1); },
              ThrowsMessage<lumera::Panic>(HasSubstr("does not take this argument")));
  EXPECT_THAT([] { (void)Instruction(K::Add).element(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("does not take this argument")));
}

TEST(Instruction, ChangeArg) {
  struct Case {
    Instruction instruction;
    uint64_t arg;
    std::optional<Instruction> expected;  // none: IllegalArgument
  };
  // Each bounded sort is tried at its edges: word counts allow 1 to 5, so 0 and 6 are refused, and
  // registers allow 0 to 15, so 16 is refused. `halt` refuses even 0, because it has no argument
  // to replace.
  const Case kCases[] = {
      {Instruction::pop(WordCount::N1), 5, Instruction::pop(WordCount::N5)},
      {Instruction::pop(WordCount::N1), 0, std::nullopt},
      {Instruction::pop(WordCount::N1), 6, std::nullopt},
      {Instruction::swap(StackRegister::ST1), 15, Instruction::swap(StackRegister::ST15)},
      {Instruction::swap(StackRegister::ST1), 16, std::nullopt},
      {Instruction::push(BFieldElement(0)), kP - 1, Instruction::push(BFieldElement(kP - 1))},
      {Instruction::call(BFieldElement(0)), 40, Instruction::call(BFieldElement(40))},
      {Instruction(K::Halt), 0, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.instruction.to_string() + " <- " + std::to_string(c.arg));
    const auto got = change_arg(c.instruction, BFieldElement(c.arg));
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      // The error carries the instruction as it was before the change, together with the refused
      // value.
      EXPECT_EQ(got.error(), InstructionError(InstructionError::IllegalArgument{
                                 c.instruction, BFieldElement(c.arg)}));
    }
  }
  EXPECT_EQ(change_arg(Instruction::pop(WordCount::N1), BFieldElement(7)).error().to_string(),
            "invalid argument 7 for instruction `pop 1`");
}

TEST(InstructionError, TextForms) {
  using E = InstructionError;
  const AssertionError with_id{BFieldElement(1), BFieldElement(0), 3};
  const AssertionError without_id{BFieldElement(1), BFieldElement(0), std::nullopt};
  struct Case {
    InstructionError error;
    const char* text;
  };
  // The two OpStackError cases convert implicitly to InstructionError, and their text appears
  // without a prefix. In the vector case the second index is derived: index 2 is reported as
  // stack[2] against stack[7], five places further down. Elements inside messages use their text
  // form, so kP - 1 reads -1 and 2^32 is padded to 20 digits.
  const Case kCases[] = {
      {E::InvalidOpcode{5}, "opcode 5 is invalid"},
      {E::IllegalArgument{Instruction::swap(StackRegister::ST0), BFieldElement(kP - 1)},
       "invalid argument -1 for instruction `swap 0`"},
      {E::InstructionPointerOverflow{}, "instruction pointer points outside of program"},
      {E::JumpStackIsEmpty{}, "jump stack is empty"},
      {E::AssertionFailed{with_id}, "assertion failed: [3] expected 1, got 0"},
      {E::AssertionFailed{without_id}, "assertion failed: expected 1, got 0"},
      {E::VectorAssertionFailed{2, without_id},
       "vector assertion failed because stack[2] != stack[7]: expected 1, got 0"},
      {E::InverseOfZero{}, "0 does not have a multiplicative inverse"},
      {E::DivisionByZero{}, "division by 0 is impossible"},
      {E::SpongeNotInitialized{}, "the Sponge state must be initialized before it can be used"},
      {E::LogarithmOfZero{}, "the logarithm of 0 does not exist"},
      {E::EmptyPublicInput{3}, "public input buffer is empty after 3 reads"},
      {E::EmptySecretInput{0}, "secret input buffer is empty after 0 reads"},
      {E::EmptySecretDigestInput{}, "no more secret digests available"},
      {E::MachineHalted{}, "Orvik VM has halted and cannot execute any further instructions"},
      {OpStackError::too_shallow(), "operational stack is too shallow"},
      {OpStackError::failed_u32_conversion(BFieldElement(1ull << 32)),
       "failed to convert BFieldElement 00000000004294967296 into u32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.to_string(), c.text);
  }
  EXPECT_EQ(with_id.to_string(), "[3] expected 1, got 0");
  EXPECT_EQ(without_id.to_string(), "expected 1, got 0");
  // The id is a signed integer and not a field element, so -7 is stored as such, while the -1 in
  // the message comes from the element kP - 1.
  const AssertionError negative_id{BFieldElement(0), BFieldElement(kP - 1), -7};
  EXPECT_EQ(negative_id.to_string(), "[-7] expected 0, got -1");
}

TEST(InstructionError, VariantIndicesAndDebugForms) {
  using E = InstructionError;
  const AssertionError a{BFieldElement(1), BFieldElement(0), 3};
  // The index follows the order of the alternatives in the variant, so inserting or moving one
  // shifts those behind it. The first and last positions are pinned here, with two in between.
  EXPECT_EQ(InstructionError(E::InvalidOpcode{1}).index(), 0u);
  EXPECT_EQ(InstructionError(E::JumpStackIsEmpty{}).index(), 4u);
  EXPECT_EQ(InstructionError(E::MachineHalted{}).index(), 14u);
  EXPECT_EQ(InstructionError(OpStackError::too_shallow()).index(), 15u);

  EXPECT_EQ(InstructionError(E::InvalidOpcode{5}).debug_string(), "InvalidOpcode(5)");
  EXPECT_EQ(InstructionError(E::DivisionByZero{}).debug_string(), "DivisionByZero");
  EXPECT_EQ(InstructionError(E::EmptyPublicInput{2}).debug_string(), "EmptyPublicInput(2)");
  // Payloads are printed in their own debug forms, separated by commas, so the instruction shows
  // as Pop(N1) and not as `pop 1`.
  EXPECT_EQ(InstructionError(E::IllegalArgument{Instruction::pop(WordCount::N1), BFieldElement(9)})
                .debug_string(),
            "IllegalArgument(Pop(N1), BFieldElement(9))");
  EXPECT_EQ(InstructionError(E::VectorAssertionFailed{1, a}).debug_string(),
            "VectorAssertionFailed(1, AssertionError { expected: BFieldElement(1), "
            "actual: BFieldElement(0), id: Some(3) })");
  // The operational stack's error keeps its own type name as an outer layer around its kind and
  // element.
  EXPECT_EQ(
      InstructionError(OpStackError::failed_u32_conversion(BFieldElement(kP - 1))).debug_string(),
      "OpStackError(FailedU32Conversion(BFieldElement(18446744069414584320)))");
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside would split the macro's arguments.
  EXPECT_EQ((AssertionError{BFieldElement(2), BFieldElement(3), std::nullopt}).debug_string(),
            "AssertionError { expected: BFieldElement(2), actual: BFieldElement(3), id: None }");
}

TEST(I128ToString, Extremes) {
  // All 128 bits set, shifted right by one as an unsigned number, gives 2^127 - 1, the largest
  // signed value.
  const __int128 kMax = static_cast<__int128>((~static_cast<unsigned __int128>(0)) >> 1);
  EXPECT_EQ(i128_to_string(0), "0");
  EXPECT_EQ(i128_to_string(-7), "-7");
  EXPECT_EQ(i128_to_string(kMax), "170141183460469231731687303715884105727");
  // The minimum, -2^127, has no positive counterpart in the type, so a conversion that simply
  // negated its input would overflow here. It is written as -kMax - 1 for the same reason.
  EXPECT_EQ(i128_to_string(-kMax - 1), "-170141183460469231731687303715884105728");
}

}  // namespace
}  // namespace orvik_isa::instruction
