// The body of a type hint ("x: Type = stack[a..b]") and the types inside it.
// Pure functions of the text, safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/parser/assembly_error.h"

namespace orvik_isa::parser {

// A parsed type: a name (leading "*" included) and, for a generic type, its arguments. A
// plain type and a generic type with no arguments differ. Views into the source text.
struct TypeHintType {
  std::string_view name;
  std::optional<std::vector<TypeHintType>> arguments;

  // The normalized text: the name, or the name, "<", the arguments joined by ", " and ">".
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const TypeHintType&, const TypeHintType&) = default;
};

// Generic arguments may nest this deep; deeper nesting is not read as a generic type.
inline constexpr int kMaxTypeNesting = 64;

namespace type_hint_type_name {

// A generic type if one can be read, else a plain type. Errors are recoverable.
[[nodiscard]] ParseResult<TypeHintType> ty(std::string_view s);
// Zero or more "*", an ASCII letter or "_", then ASCII letters, digits and "_".
[[nodiscard]] ParseResult<std::string_view> ty_name(std::string_view s);

}  // namespace type_hint_type_name

// Everything of a type hint after "hint" and its separator, up to and including the
// separator after "]". Every error is final.
[[nodiscard]] ParseResult<instruction::TypeHint> type_hint_body(std::string_view s);

}  // namespace orvik_isa::parser
