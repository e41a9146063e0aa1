/*
 * Renders listing items as assembly text. std::visit picks the visitor overload for the
 * alternative held, and instructions and type hints format themselves.
 */
#include "orvik_isa/instruction/labelled_instruction.h"

#include <fmt/format.h>

namespace orvik_isa::instruction {

std::string TypeHint::to_string() const {
  const std::string type = type_name ? ": " + *type_name : "";
  // The end of a range is exclusive: index 1 with length 5 gives 1..6. Length 0 also takes the
  // range form, so index 3 gives 3..3.
  const std::string range = length == 1
                                ? fmt::format("{}", starting_index)
                                : fmt::format("{}..{}", starting_index, starting_index + length);
  return fmt::format("hint {}{} = stack[{}]", variable_name, type, range);
}

std::string LabelledInstruction::to_string() const {
  struct Text {
    std::string operator()(const AnInstruction<std::string>& i) const { return i.to_string(); }
    std::string operator()(const Label& l) const { return l.name + ":"; }
    std::string operator()(const Break&) const { return "break"; }
    std::string operator()(const TypeHint& h) const { return h.to_string(); }
    std::string operator()(const AssertionErrorId& e) const {
      return "error_id " + i128_to_string(e.id);
    }
  };
  return std::visit(Text{}, value);
}

}  // namespace orvik_isa::instruction
