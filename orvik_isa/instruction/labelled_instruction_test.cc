/*
 * Checks the text of each listing item through both to_string and the fmt formatter, then the
 * order of the variant's alternatives and the independence of copies.
 */
#include "orvik_isa/instruction/labelled_instruction.h"

#include <gtest/gtest.h>

namespace orvik_isa::instruction {
namespace {

using Labelled = AnInstruction<std::string>;

TEST(LabelledInstruction, TextForms) {
  struct Case {
    LabelledInstruction item;
    const char* text;
  };
  // The field element kP - 1 prints as -1, the shorter signed form. A type name is copied into the
  // hint verbatim, so its spaces, commas and brackets survive.
  const Case kCases[] = {
      {Labelled::push(BFieldElement(BFieldElement::kP - 1)), "push -1"},
      {Labelled::call("main_loop"), "call main_loop"},
      {LabelledInstruction::label("main_loop"), "main_loop:"},
      {LabelledInstruction::Break{}, "break"},
      {TypeHint{2, 1, std::nullopt, "x"}, "hint x = stack[2]"},
      {TypeHint{1, 5, "Digest", "d"}, "hint d: Digest = stack[1..6]"},
      {TypeHint{0, 2, "Vec<u32, *Foo>", "v"}, "hint v: Vec<u32, *Foo> = stack[0..2]"},
      {AssertionErrorId{-7}, "error_id -7"},
      {AssertionErrorId{42}, "error_id 42"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.item.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", c.item), c.text);
  }
  // Bare instructions format without the LabelledInstruction wrapper, whether the call target is a
  // string or a field element.
  EXPECT_EQ(fmt::format("{} {}", Labelled::pop(WordCount::N2), Instruction::call(BFieldElement(9))),
            "pop 2 call 9");
}

TEST(LabelledInstruction, VariantOrderAndDeepEquality) {
  EXPECT_EQ(LabelledInstruction(Labelled(InstructionKind::Halt)).index(), 0u);
  EXPECT_EQ(LabelledInstruction::label("a").index(), 1u);
  EXPECT_EQ(LabelledInstruction(LabelledInstruction::Break{}).index(), 2u);
  EXPECT_EQ(LabelledInstruction(TypeHint{}).index(), 3u);
  EXPECT_EQ(LabelledInstruction(AssertionErrorId{}).index(), 4u);

  // The copy owns its strings, so editing the original's type name must leave it at "T".
  LabelledInstruction original = TypeHint{0, 1, "T", "x"};
  const LabelledInstruction copy = original;
  std::get<TypeHint>(original.value).type_name = "U";
  EXPECT_NE(copy, original);
  EXPECT_EQ(std::get<TypeHint>(copy.value).type_name, "T");
  // The same name under different alternatives is unequal.
  EXPECT_NE(LabelledInstruction::label("a"), LabelledInstruction(Labelled::call("a")));
}

}  // namespace
}  // namespace orvik_isa::instruction
