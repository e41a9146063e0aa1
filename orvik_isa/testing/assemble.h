// Test-only: assembles a whitespace-separated listing ("push 1 call f halt f: return",
// "break", "error_id 4") into a Program. Numbers may be negative (-v is p - v). Panics on
// anything it does not understand; tests only feed it fixed texts.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/program/program.h"

namespace orvik_isa::test_assembly {

inline lumera::math::BFieldElement parse_element(const std::string& token) {
  using lumera::math::BFieldElement;
  if (!token.empty() && token[0] == '-') return -BFieldElement(std::stoull(token.substr(1)));
  return BFieldElement(std::stoull(token));
}

inline std::vector<instruction::LabelledInstruction> labelled_instructions(std::string_view text) {
  using namespace orvik_isa::instruction;
  std::istringstream in{std::string(text)};
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  std::vector<LabelledInstruction> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t.back() == ':') {
      out.push_back(LabelledInstruction::label(t.substr(0, t.size() - 1)));
      continue;
    }
    if (t == "break") {
      out.push_back(LabelledInstruction::Break{});
      continue;
    }
    if (t == "error_id") {
      out.push_back(AssertionErrorId{std::stoll(tokens.at(++i))});
      continue;
    }
    std::size_t k = 0;
    while (k < kNumInstructions && kInstructionInfo[k].mnemonic != t) ++k;
    LUMERA_CHECK(k < kNumInstructions, "test assembler: unknown mnemonic " + t);
    const auto kind = static_cast<InstructionKind>(k);
    using I = AnInstruction<std::string>;
    switch (info(kind).argument) {
      case ArgumentKind::kNone: out.push_back(I(kind)); break;
      case ArgumentKind::kWordCount:
        out.push_back(I::with_word_count(kind, static_cast<WordCount>(std::stoi(tokens.at(++i)) - 1)));
        break;
      case ArgumentKind::kStackRegister:
        out.push_back(I::with_stack_register(kind, static_cast<StackRegister>(std::stoi(tokens.at(++i)))));
        break;
      case ArgumentKind::kElement: out.push_back(I::with_element(kind, parse_element(tokens.at(++i)))); break;
      case ArgumentKind::kDestination: out.push_back(I::call(tokens.at(++i))); break;
    }
  }
  return out;
}

inline program::Program assemble(std::string_view text) {
  return program::Program(labelled_instructions(text));
}

}  // namespace orvik_isa::test_assembly
