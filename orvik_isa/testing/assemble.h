// Test-only helpers: a program or listing from fixed assembly text (a parse error panics).
#pragma once

#include <string_view>
#include <vector>

#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/parser/parser.h"
#include "orvik_isa/program/program.h"

namespace orvik_isa::test_assembly {

inline std::vector<instruction::LabelledInstruction> labelled_instructions(std::string_view text) {
  return parser::parse_or_panic(text);
}

inline program::Program assemble(std::string_view text) {
  return program::Program(labelled_instructions(text));
}

}  // namespace orvik_isa::test_assembly
