// The constraint source's reader and renderer on small sources, over the real column map.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "orvik_air/constraints/generator/catalog.h"
#include "orvik_air/constraints/generator/circuit.h"
#include "orvik_air/constraints/generator/emit.h"
#include "orvik_air/table/table_column.h"
#include "orvik_isa/instruction/instruction.h"

namespace orvik_air::constraints::generator {
namespace {

using ::testing::HasSubstr;

// The catalog is a function-local static, built on the first call and shared by all tests here.
// The name "test.air" is what the reader puts before the line number in its errors, so the tests
// of faulty sources match on it.
ConstraintSet parse(const std::string& text) {
  static const ColumnCatalog catalog;
  return parse_source(text, "test.air", catalog);
}

// A source with one constraint per kind except `kind`, which holds `body`.
std::string with_others_declared(const std::string& initial_body) {
  return "section initial 1\n" + initial_body +
         "section consistency 1\nmultipliers 1: 0\n"
         "section transition 1\nmultipliers 1: 0\n"
         "section terminal 1\nmultipliers 1: 0\n";
}

// Four constraints come out of three numbered entries: the family `0..1 for r` takes indices 0 and
// 1, so the next entry must be numbered 2.
TEST(ConstraintSource, ReadsGroupsFamiliesDefinitionsAndNextRows) {
  // The range of a family includes both ends. The last entry runs over two lines; its indented
  // second line continues the expression instead of starting a new constraint.
  const ConstraintSet set = parse(
      "section initial 4\n"
      "table ProcessorTable\n"
      "let b{i} = InstructionBit{i}\n"
      "let c = CompressProgramDigestIndeterminate\n"
      "0..1 for r: StackRegister{2 * r + 1} − b{r} × c\n"
      "2: InitialDegreeLowering0 := b0 × (b1 − 1)\n"
      "3 \"a label\": Clock' − Clock − 1\n"
      "  + (p − 4294967295) × HashTable.State0Limb2In\n" +
      std::string("section consistency 1\nmultipliers 1: 0\n"
                  "section transition 1\nmultipliers 1: 0\n"
                  "section terminal 1\nmultipliers 1: 0\n"));
  // The constraints are held per kind, with the enum's value as the index.
  const auto& initial = set.constraints[static_cast<int>(Kind::kInitial)];
  // Fatal, because the lines below index up to element 3.
  ASSERT_EQ(initial.size(), 4u);
  // The UTF-8 bytes of the sign ×. The expected strings spell the minus sign the same way, as the
  // three bytes E2 88 92, not as an ASCII hyphen.
  const char* mul = "\xC3\x97";
  // For r = 0 the braces compute 2 * 0 + 1 = 1, and the shorthand b{r} resolves to
  // InstructionBit0. Shorthands leave no trace in the rendering.
  EXPECT_EQ(render(*initial[0].value, "ProcessorTable", mul),
            "StackRegister1 \xE2\x88\x92 InstructionBit0 \xC3\x97 "
            "CompressProgramDigestIndeterminate");
  // For r = 1 the index is 2 * 1 + 1 = 3, with InstructionBit1.
  EXPECT_EQ(render(*initial[1].value, "ProcessorTable", mul),
            "StackRegister3 \xE2\x88\x92 InstructionBit1 \xC3\x97 "
            "CompressProgramDigestIndeterminate");
  // A definition `column := body` is stored as the constraint column − body, which vanishes
  // exactly when the column holds the body's value.
  EXPECT_EQ(render(*initial[2].value, "ProcessorTable", mul),
            "InitialDegreeLowering0 \xE2\x88\x92 InstructionBit0 \xC3\x97 (InstructionBit1 "
            "\xE2\x88\x92 1)");
  // Fatal, because the next line dereferences it; only a constraint written with := has a defined
  // column.
  ASSERT_TRUE(initial[2].defined);
  // The defined column carries its index in the whole main row, not its position within the table.
  EXPECT_EQ(initial[2].defined->value, 149u);
  EXPECT_EQ(initial[3].name, "a label");
  // The column of another table keeps its table's name while Clock loses it, since ProcessorTable
  // is the table passed to render. The p stays a symbol and is not folded with the literal into
  // one number.
  EXPECT_EQ(render(*initial[3].value, "ProcessorTable", mul),
            "Clock' \xE2\x88\x92 Clock \xE2\x88\x92 1 + (p \xE2\x88\x92 4294967295) \xC3\x97 "
            "HashTable.State0Limb2In");
  // Only columns count towards the degree: the first constraint multiplies a column by a challenge
  // and stays at 1, while the third multiplies two columns and has 2.
  EXPECT_EQ(initial[0].degree, 1);
  EXPECT_EQ(initial[2].degree, 2);
}

// Each form is checked through its rendering, which shows the terms that the shorthand was
// expanded to.
TEST(ConstraintSource, WeightedSumsComprehensionsAndPrimedShorthands) {
  // K takes an argument that sets the lower end of its sum, and S is a shorthand for a whole
  // expression, which can then be primed as one. The last entry spans three lines and lists all
  // sixteen registers.
  const ConstraintSet set = parse(
      "section initial 1\nmultipliers 1: 0\n"
      "section consistency 1\nmultipliers 1: 0\n"
      "section transition 5\n"
      "table ProcessorTable\n"
      "let st{i} = StackRegister{i}\n"
      "let K(k) = sum(i = k..15: HashStateWeight{i} × (st{i}' − st{i}))\n"
      "let S = HashTable.State4 + HashTable.State5\n"
      "0: W(st0', st1 − 1)\n"
      "1: K(14)\n"
      "2: S' − S\n"
      "3: sum(i = 1..0: st{i})\n"
      "4: Q(0:1, 1:0) − W(st0' − st1, st1' − st0, st2' − st2, st3' − st3, st4' − st4,"
      "  st5' − st5, st6' − st6, st7' − st7, st8' − st8, st9' − st9, st10' − st10,"
      "  st11' − st11, st12' − st12, st13' − st13, st14' − st14, st15' − st15)\n"
      "section terminal 1\nmultipliers 1: 0\n");
  const auto& transition = set.constraints[static_cast<int>(Kind::kTransition)];
  ASSERT_EQ(transition.size(), 5u);
  const char* dot = "\xC2\xB7";
  // W pairs its k-th value with HashStateWeight k, counting from 0, and takes fewer than sixteen
  // values: two values give two terms.
  EXPECT_EQ(render(*transition[0].value, "ProcessorTable", dot),
            "HashStateWeight0 \xC2\xB7 StackRegister0' + HashStateWeight1 \xC2\xB7 "
            "(StackRegister1 \xE2\x88\x92 1)");
  // K(14) sums over i = 14..15, both ends included, hence two terms.
  EXPECT_EQ(render(*transition[1].value, "ProcessorTable", dot),
            "HashStateWeight14 \xC2\xB7 (StackRegister14' \xE2\x88\x92 StackRegister14) + "
            "HashStateWeight15 \xC2\xB7 (StackRegister15' \xE2\x88\x92 StackRegister15)");
  // The prime on S reaches every column inside it. The second sum needs its parentheses, since
  // without them only State4 would be subtracted. Both columns are qualified because the section's
  // table is ProcessorTable.
  EXPECT_EQ(render(*transition[2].value, "ProcessorTable", dot),
            "HashTable.State4' + HashTable.State5' \xE2\x88\x92 (HashTable.State4 + "
            "HashTable.State5)");
  // The range 1..0 is empty and its sum is the constant 0, not an error.
  EXPECT_EQ(render(*transition[3].value, "ProcessorTable", dot), "0");
  // The weights add no degree, so a weight times a difference of two cells counts as 1.
  EXPECT_EQ(transition[1].degree, 1);
  // Q(0:1, 1:0) is the weighted sum it abbreviates: the difference renders as A − A.
  const std::string q = render(*transition[4].value, "ProcessorTable", dot);
  // Q(0:1, 1:0) compares next register 0 with current register 1 and the reverse, and each
  // register it does not list with itself. The minus signs inside the terms are followed by a
  // register's name, so the first one followed by a parenthesis is the one between the two sums.
  const size_t minus = q.find(" \xE2\x88\x92 (");
  // Fatal, because the slices below make sense only for a position that was found.
  ASSERT_NE(minus, std::string::npos);
  // The offset 5 skips a space, the three bytes of the minus sign and a space, so the right-hand
  // slice starts at its opening parenthesis. The left-hand sum has none of its own and gets a pair
  // here.
  EXPECT_EQ(fmt::format("({})", q.substr(0, minus)), q.substr(minus + 5));
}

// Derived columns of a row pair: main ones from both rows, aux ones from rows, earlier aux
// columns and challenges; a later definition reads the value just computed.
TEST(ConstraintSource, FillsOfTheTransitionSection) {
  // The order of the definitions matters: T1 reads T0, A0 reads T1 and A1 reads A0. One section
  // defines both main and aux columns, which end up in two separate functions.
  const ConstraintSet set = parse(
      "section initial 1\nmultipliers 1: 0\n"
      "section consistency 1\nmultipliers 1: 0\n"
      "section transition 4\n"
      "let T{k} = TransitionDegreeLowering{k}\n"
      "let A{k} = AuxTransitionDegreeLowering{k}\n"
      "table JumpStackTable\n"
      "0: T0 := (JumpStackPointer' − JumpStackPointer) × CurrentInstruction\n"
      "1: T1 := T0 × Clock'\n"
      "2: A0 := T1 × ClockJumpDifferenceLookupIndeterminate × RunningProductPermArg'\n"
      "3: A1 := A0 × A0\n"
      "section terminal 1\nmultipliers 1: 0\n");
  // T0 and T1 are main columns 169 and 170, so the main row must hold at least 171 cells; A0 and
  // A1 are aux columns 49 and 50, so the aux row needs 51. Within one function a later definition
  // uses the local constant just computed, but the aux function loads T1 from main[170], so the
  // main fill has to run before it.
  const std::string fills = emit_fills(set, ColumnCatalog(), {"g", "s", "r"});
  // The fragments are searched one by one, in no particular order, so the rest of the generated
  // text may change without touching this test.
  for (const char* text : {
           "void fill_transition_degree_lowering(MutableRowView<BFieldElement> main, "
           "MainRow<BFieldElement> next_main) {",
           "LUMERA_CHECK(main.size() >= 171, \"index out of bounds\");",
           "const auto jump_stack_jump_stack_pointer_next = next_main[59];",
           "main[169] = transition_degree_lowering0;",
           "const auto transition_degree_lowering1 = transition_degree_lowering0 *",
           "void fill_aux_transition_degree_lowering(",
           "LUMERA_CHECK(aux.size() >= 51, \"index out of bounds\");",
           "const auto transition_degree_lowering1 = main[170];",
           "const auto jump_stack_running_product_perm_arg_next = next_aux[22];",
           "aux[49] = aux_transition_degree_lowering0;",
           "const auto aux_transition_degree_lowering1 = aux_transition_degree_lowering0 *",
           "aux[50] = aux_transition_degree_lowering1;",
       }) {
    // A failure prints the fragment along with the whole generated text.
    EXPECT_THAT(fills, HasSubstr(text));
  }
}

// Each source breaks one rule of the notation, and the reader must throw with a message that names
// it.
TEST(ConstraintSource, RefusesFaultySources) {
  struct Case {
    std::string initial_body;
    const char* error;
  };
  // Some rules are easy to miss: indices start at 0 and follow the order of the entries; a column
  // needs a table line before it; only a derived column may stand left of :=; a shorthand that
  // already names a next-row value cannot be primed again, since constraints reach one row ahead
  // at most; and a declared multiplier must agree with the degree computed from the expression.
  const Case kCases[] = {
      {"table ProcessorTable\n1: Clock\n", "constraint 1 out of order"},
      {"table ProcessorTable\n0: Clok\n", "unknown column 'Clok' of ProcessorTable"},
      {"0: Clock\n", "unknown column 'Clock' of no table"},
      {"table ProcessorTable\n0: Clock × Clock\nmultipliers 1: 0\n", "has degree 2, declared 1"},
      {"table ProcessorTable\n0: CompressProgramDigestIndeterminate'\n",
       "a challenge has no next-row value"},
      {"table ProcessorTable\n0: Clock + 18446744069414584321\n", "not below p"},
      {"table ProcessorTable\n0: Clock := 1\n", "defines a derived column"},
      {"table ProcessorTable\nlet a = Clock\nlet a = Clock\n0: a\n", "'a' defined twice"},
      {"table ProcessorTable\n0: K(5, 0)\n", "K takes a round 0..4"},
      {"table ProcessorTable\n0: Clock / 2\n", "for indices only"},
      {"table ProcessorTable\n0: Clock\n1: Clock\n", "2 constraints, section says 1"},
      {"table ProcessorTable\nlet a = Clock'\n0: a'\n", "names a next-row value already"},
      {"table ProcessorTable\n0: W()\n", "W takes 1..16 values"},
      {"table ProcessorTable\n0: Clock \xC2\xB7 Clock\n", "a product is written '\xC3\x97'"},
      {"table ProcessorTable\n0: CurrentInstruction − opcode(18)\n",
       "opcode takes an instruction's mnemonic"},
      {"table ProcessorTable\n0: CurrentInstruction − opcode(hash, call)\n",
       "opcode takes an instruction's mnemonic"},
      {"table HashTable\n0: Mode − mode(Mode')\n", "mode takes a hash-table mode"},
  };
  // The loop goes on after a failing case, so one run reports all of them.
  for (const Case& c : kCases) {
    // The messages alone do not tell the cases apart; the trace adds the body that was being read.
    SCOPED_TRACE(c.initial_body);
    try {
      (void)parse(with_others_declared(c.initial_body));
      // Reached only when parse returns, that is, when the faulty source was taken as valid.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // The expected text is a part of the message, so the wording around it is free.
      EXPECT_THAT(e.what(), HasSubstr(c.error));
      // Every refusal must also carry the source's name and a position, whatever the rule.
      EXPECT_THAT(e.what(), HasSubstr("test.air:"));
    }
  }
}

// Opcodes by mnemonic and hash-table modes by name: the values of the instruction set's table
// and of the enum the hash table's fill writes, rendered back as they are written.
TEST(ConstraintSource, NamedOpcodesAndHashTableModes) {
  using orvik_isa::instruction::InstructionKind;
  using table::HashTableMode;
  // The opcode is written with the instruction's mnemonic, sponge_init, and the mode with the
  // enumerator's name, ProgramHashing.
  const ConstraintSet set = parse(with_others_declared(
      "table HashTable\n"
      "0: (CurrentInstruction − opcode(sponge_init)) × (Mode − mode(ProgramHashing))\n"));
  const Constraint& c = set.constraints[static_cast<int>(Kind::kInitial)][0];
  // The names survive parsing: the constants are rendered as opcode(...) and mode(...), not as
  // their numbers.
  EXPECT_EQ(render(*c.value, "HashTable", "\xC3\x97"),
            "(CurrentInstruction \xE2\x88\x92 opcode(sponge_init)) \xC3\x97 (Mode \xE2\x88\x92 "
            "mode(ProgramHashing))");
  // Each factor is a column minus a constant, of degree 1, and the product adds them to 2.
  EXPECT_EQ(c.degree, 2);
  // The root is the product; its left operand a is the difference, whose right operand b is the
  // opcode. The check is fatal because the value read next is a constant's only if this node is
  // one.
  ASSERT_EQ(c.value->a->b->op, Op::kConst);
  EXPECT_EQ(c.value->a->b->value, orvik_isa::instruction::info(InstructionKind::SpongeInit).opcode);
  // The mode sits at the same place in the right factor and must equal the enumerator's number.
  EXPECT_EQ(c.value->b->b->value, static_cast<uint64_t>(HashTableMode::ProgramHashing));

  const ColumnCatalog catalog;
  // Runs over the whole instruction table, so an instruction the catalog does not know, or maps to
  // another opcode, fails here with its mnemonic.
  for (const auto& info : orvik_isa::instruction::kInstructionInfo) {
    EXPECT_EQ(catalog.opcode(std::string(info.mnemonic)), info.opcode) << info.mnemonic;
  }
  // The names are indexed by the enumerator's value, so this also ties the order of
  // kHashTableModeNames to the enum.
  for (const HashTableMode m : {HashTableMode::Padding, HashTableMode::ProgramHashing,
                                HashTableMode::Sponge, HashTableMode::Hash}) {
    EXPECT_EQ(
        catalog.hash_table_mode(std::string(table::kHashTableModeNames[static_cast<size_t>(m)])),
        static_cast<uint64_t>(m));
  }
  EXPECT_EQ(catalog.opcode("Hash"), std::nullopt);  // mnemonics, not variant names
}

// A misspelt opcode or mode, or a wrong sign, is an error at the line that writes it, also
// inside a shorthand that is never used.
TEST(ConstraintSource, AWrongNameIsAnErrorAtItsLine) {
  struct Case {
    std::string initial_body;
    const char* error;
  };
  const Case kCases[] = {
      {"table HashTable\n0: Mode\n  × (CurrentInstruction − opcode(hsah))\n",
       "test.air:4: unknown instruction 'hsah'"},
      {"table HashTable\n# a comment\n0: Mode − mode(Spong)\n",
       "test.air:4: unknown hash-table mode 'Spong'"},
      {"table HashTable\nlet x = CurrentInstruction − opcode(spong_init)\n0: Mode\n",
       "test.air:3: unknown instruction 'spong_init'"},
      {"table ProcessorTable\n0: Clock\n  + Clock \xC2\xB7 Clock\n",
       "test.air:4: a product is written"},
  };
  // Unlike the cases above, the expected text includes the line number, so an error found but
  // placed on the wrong line fails as well.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.initial_body);
    try {
      (void)parse(with_others_declared(c.initial_body));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
  }
}

// A shorthand before the first section lasts for the whole source; it names its columns with
// their tables, and a section cannot define it again.
TEST(ConstraintSource, SourceWideShorthands) {
  // The pattern S{j} serves any index: S4, S5 and S6 below all come from this one line.
  const std::string shorthand = "let S{j} = HashTable.State{j} + 1\n";
  // The shorthand is used in the initial and in the transition section, whose tables differ.
  const ConstraintSet set = parse(shorthand +
                                  "section initial 1\ntable HashTable\n0: S4 × S5\n"
                                  "section consistency 1\nmultipliers 1: 0\n"
                                  "section transition 1\ntable ProcessorTable\n0: S6' − S6\n"
                                  "section terminal 1\nmultipliers 1: 0\n");
  // A shorthand stands for its expression, not for its text: the factors keep their parentheses,
  // where pasted text would read State4 + 1 × State5 + 1.
  EXPECT_EQ(
      render(*set.constraints[static_cast<int>(Kind::kInitial)][0].value, "HashTable", "\xC3\x97"),
      "(State4 + 1) \xC3\x97 (State5 + 1)");
  // The prime moves the column to the next row and leaves the constant 1 as it is.
  EXPECT_EQ(render(*set.constraints[static_cast<int>(Kind::kTransition)][0].value, "ProcessorTable",
                   "\xC3\x97"),
            "HashTable.State6' + 1 \xE2\x88\x92 (HashTable.State6 + 1)");

  const struct {
    std::string source;
    const char* error;
  } kFaults[] = {
      {shorthand + with_others_declared("let S{j} = Clock\ntable HashTable\n0: S4\n"),
       "test.air:3: 'S{j}' defined twice"},
      {"let c = Clock\n" + with_others_declared("table ProcessorTable\n0: c\n"),
       "unknown column 'Clock' of no table"},
  };
  for (const auto& f : kFaults) {
    SCOPED_TRACE(f.source);
    try {
      (void)parse(f.source);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(f.error));
    }
  }
}

// A section may leave out its constraints only if its multipliers cover the declared count; here
// it declares 2 and lists one.
TEST(ConstraintSource, AKindWithoutConstraintsNeedsEveryMultiplier) {
  try {
    (void)parse("section initial 2\nmultipliers 1: 0\n");
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    // The message gives both numbers, the multipliers found and the count declared.
    EXPECT_THAT(e.what(), HasSubstr("multipliers declared for 1 of 2"));
  }
}

}  // namespace
}  // namespace orvik_air::constraints::generator
