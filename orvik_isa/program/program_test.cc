/*
 * Checks what becomes of a listing when it is assembled: instruction addresses, resolved calls,
 * labels, debug information, word form, digest and binary form. Most tests use assemble, which
 * parses text and constructs the Program in one step; those that need the listing itself take it
 * from labelled_instructions and call the constructor. The binary tests build their expected bytes
 * by hand with little-endian helpers and compare them with the output of encode_binary.
 */
#include "orvik_isa/program/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "orvik_isa/testing/assemble.h"

namespace orvik_isa::program {
namespace {

using instruction::InstructionKind;
using lumera::tip5::Tip5;
using orvik_isa::test_assembly::assemble;
using orvik_isa::test_assembly::labelled_instructions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

std::vector<uint64_t> values(const std::vector<BFieldElement>& words) {
  std::vector<uint64_t> out;
  for (BFieldElement w : words) out.push_back(w.value());
  return out;
}

TEST(Program, AssemblesCallsToLabelAddresses) {
  // push stands at 0 and 1, call at 2 and 3, halt at 4 and return at 5, so f resolves to 5
  // although it is defined after the call.
  const Program program = assemble("push 1 call f halt f: return");
  ASSERT_EQ(program.len(), 6u);
  const Instruction push = Instruction::push(b(1));
  const Instruction call = Instruction::call(b(5));
  EXPECT_THAT(program.instructions,
              ElementsAre(push, push, call, call, Instruction(InstructionKind::Halt),
                          Instruction(InstructionKind::Return)));
  // Unlike the instruction list, the words do not repeat push and call: push gives 1 and its
  // argument 1, call gives 49 and the address 5, then come halt as 0 and return as 16.
  EXPECT_THAT(values(program.to_bwords()), ElementsAre(1, 1, 49, 5, 0, 16));
  EXPECT_EQ(program.address_to_label, (std::map<uint64_t, std::string>{{5, "f"}}));
  EXPECT_EQ(program.label_for_address(5), "f");
  // Address 7 lies beyond the six addresses and still gets a fallback name instead of a panic.
  EXPECT_EQ(program.label_for_address(7), "address_7");
  EXPECT_EQ(program.label_for_address(0), "address_0");

  std::vector<std::size_t> addresses;
  // Steps of the instruction sizes visit 0, 2, 4 and 5; the next step reaches 6, the length, which
  // is end().
  for (auto it = program.begin(); it != program.end(); ++it) addresses.push_back(it.address());
  EXPECT_THAT(addresses, ElementsAre(0, 2, 4, 5));
}

TEST(Program, DigestIsTheVariableLengthHashOfTheWords) {
  // The words 1, 1, 49, 5, 0, 16 fit one chunk: absorb them padded with 1 and zeros.
  Tip5 sponge = Tip5::new_variable_length();
  const std::array<BFieldElement, 10> chunk = {b(1), b(1), b(49), b(5), b(0), b(16), b(1)};
  sponge.absorb(chunk);
  const lumera::tip5::Digest digest = assemble("push 1 call f halt f: return").hash();
  EXPECT_TRUE(std::equal(digest.values.begin(), digest.values.end(), sponge.state.begin()));

  const Program empty;
  EXPECT_EQ(empty.len(), 0u);
  EXPECT_TRUE(empty.to_bwords().empty());
  // Without any words there is still one chunk to absorb, the padding 1 and nine zeros, so the
  // empty digest is not read from an untouched sponge.
  Tip5 padding_only = Tip5::new_variable_length();
  padding_only.absorb(std::array<BFieldElement, 10>{b(1)});
  const lumera::tip5::Digest empty_digest = empty.hash();
  EXPECT_TRUE(std::equal(empty_digest.values.begin(), empty_digest.values.end(),
                         padding_only.state.begin()));
  EXPECT_EQ(Program(std::vector<LabelledInstruction>{}), empty);
}

// Of several labels at one address the first in byte order of the names is kept, whatever
// their order in the text.
TEST(Program, SharedAddressKeepsTheFirstLabelByName) {
  struct Case {
    std::string_view text;
    std::map<uint64_t, std::string> address_to_label;
  };
  // Byte order puts upper case before lower case, so Label_B wins over label_a, and a name before
  // its extensions, so a wins over ab and abc. In the last case push fills addresses 0 and 1,
  // which puts the second group of labels at 2.
  const Case kCases[] = {
      {"a: b: halt", {{0, "a"}}},
      {"b: a: halt", {{0, "a"}}},
      {"push 1 zeta: beta: alpha: gamma: delta: halt", {{2, "alpha"}}},
      {"label_a: Label_B: halt", {{0, "Label_B"}}},
      {"ab: a: abc: halt", {{0, "a"}}},
      {"y: x: push 1 d: c: e: halt", {{0, "x"}, {2, "c"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const Program program = assemble(c.text);
    EXPECT_EQ(program.address_to_label, c.address_to_label);
    for (const auto& [address, label] : c.address_to_label) {
      EXPECT_EQ(program.label_for_address(address), label);
    }
  }
}

TEST(Program, Breakpoints) {
  struct Case {
    std::string_view text;
    std::vector<bool> breakpoints;
  };
  // A break before a two-word instruction flags both its addresses, a break with nothing after it
  // leaves no flag, and repeated breaks count as one.
  const Case kCases[] = {
      {"break push 7 halt", {true, true, false}},
      {"push 7 break", {false, false}},
      {"halt break break nop halt", {false, true, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(assemble(c.text).debug_information.breakpoints, c.breakpoints);
  }
}

TEST(Program, TypeHintsAreKeyedByTheNextInstruction) {
  // push takes 0 and 1 and halt takes 2, so the closing hint, with no instruction after it, is
  // keyed by 3, the program length. The range 1..6 excludes its end and becomes start 1, length 5.
  const Program program =
      assemble("hint x = stack[0] hint d: Digest = stack[1..6] push 1 halt hint e: u32 = stack[2]");
  const TypeHint x{0, 1, std::nullopt, "x"}, d{1, 5, "Digest", "d"}, end{2, 1, "u32", "e"};
  EXPECT_EQ(program.debug_information.type_hints,
            (std::map<uint64_t, std::vector<TypeHint>>{{0, {x, d}}, {3, {end}}}));
}

TEST(Program, AssertionErrorIds) {
  struct Case {
    std::string_view text;
    std::map<uint64_t, __int128> ids;
  };
  // An id goes to the instruction before it, whatever that is; with none before it, the key is 0.
  // A second id for the same instruction replaces the first, so -5 displaces 4.
  const Case kCases[] = {
      {"push 1 assert error_id 4", {{2, 4}}},
      {"error_id 9 push 1 assert", {{0, 9}}},
      {"push 1 assert error_id 4 error_id -5", {{2, -5}}},
      {"push 1 assert error_id 4 assert_vector error_id 5 halt", {{2, 4}, {3, 5}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(assemble(c.text).debug_information.assertion_error_ids, c.ids);
  }
}

TEST(Program, LabelErrorsStop) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  // Duplicates are looked for before calls are resolved: the third listing has both errors and
  // reports the duplicate. In the last one f is defined later and resolves, so the first failing
  // call is that of g.
  const Case kCases[] = {
      {"a: halt a: nop", "Duplicate label: a"},
      {"call g halt", "Label not found: g"},
      {"a: a: call g", "Duplicate label: a"},
      {"call f call g f: halt", "Label not found: g"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Parsing happens outside the lambda, so the panic matched below can only come from the
    // constructor.
    const auto items = labelled_instructions(c.text);
    EXPECT_THAT([&] { (void)Program(items); },
                ::testing::ThrowsMessage<lumera::Panic>(::testing::StrEq(c.message)));
  }
}

TEST(Program, LabelAfterTheLastInstructionIsTheLength) {
  // call fills 0 and 1 and halt 2, so end is 3, one past the last instruction, and still a valid
  // call target.
  const Program program = assemble("call end halt end:");
  EXPECT_EQ(program.instructions[0], Instruction::call(b(3)));
  EXPECT_EQ(program.label_for_address(3), "end");
}

std::vector<uint8_t> binary(const Program& program) {
  lumera::BinaryWriter w;
  program.encode_binary(w);
  return std::move(w).take();
}

// Least significant byte first: 3 becomes the byte 3 followed by seven zero bytes.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(Program, BinaryFormOfPushOneHalt) {
  std::vector<uint8_t> expected;
  put_u64(expected, 3);
  // push is written once per address, so twice, each time as a 4-byte tag and an 8-byte argument.
  // With the counts and flags the sizes add up to 8 + 24 + 4 + 8 + 8 + 3 + 8 + 8 = 71.
  for (int i = 0; i < 2; ++i) {
    put_u32(expected, 1);
    put_u64(expected, 1);
  }
  // Tags are not opcodes: halt is 7 here but 0 in the word form.
  put_u32(expected, 7);
  put_u64(expected, 0);  // labels
  put_u64(expected, 3);  // breakpoints
  expected.insert(expected.end(), {0, 0, 0});
  put_u64(expected, 0);  // type hints
  put_u64(expected, 0);  // error ids
  ASSERT_EQ(expected.size(), 71u);
  EXPECT_EQ(binary(assemble("push 1 halt")), expected);
}

TEST(Program, BinaryFormOfEveryField) {
  const TypeHint hint{3, 2, "u64", "n"};
  // The hint is placed between two separately parsed pieces, so it precedes call f and is keyed by
  // 4. The second piece may call f without defining it because labels are resolved only when the
  // Program is constructed.
  std::vector<LabelledInstruction> items = labelled_instructions("f: break pop 5 dup 15");
  items.push_back(hint);
  const auto tail = labelled_instructions("call f push -1 assert error_id -2");
  items.insert(items.end(), tail.begin(), tail.end());
  const Program program(items);

  std::vector<uint8_t> e;
  put_u64(e, 9);
  for (int i = 0; i < 2; ++i) put_u32(e, 0), put_u32(e, 4);   // pop 5: N5 has index 4
  for (int i = 0; i < 2; ++i) put_u32(e, 5), put_u32(e, 15);  // dup 15
  for (int i = 0; i < 2; ++i) put_u32(e, 10), put_u64(e, 0);  // call f (address 0)
  // The argument -1 is stored as its field representative, the modulus minus 1.
  for (int i = 0; i < 2; ++i) put_u32(e, 1), put_u64(e, BFieldElement::kP - 1);
  put_u32(e, 14);
  put_u64(e, 1), put_u64(e, 0), put_u64(e, 1), e.push_back('f');
  put_u64(e, 9);
  e.insert(e.end(), {1, 1, 0, 0, 0, 0, 0, 0, 0});
  put_u64(e, 1), put_u64(e, 4), put_u64(e, 1);
  // Start, length, a byte 1 for the type name being present, then each string as its length and
  // its bytes.
  put_u64(e, 3), put_u64(e, 2), e.push_back(1), put_u64(e, 3), e.insert(e.end(), {'u', '6', '4'});
  put_u64(e, 1), e.push_back('n');
  put_u64(e, 1), put_u64(e, 8), put_u32(e, 0);
  put_u64(e, UINT64_MAX - 1), put_u64(e, UINT64_MAX);  // -2 as two's complement, low half first
  EXPECT_EQ(binary(program), e);
}

}  // namespace
}  // namespace orvik_isa::program
