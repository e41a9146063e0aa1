// Length: reads a list's length word. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// ("*list": void pointer) → ("list_length": bfe), the word at the pointer, unchecked.
class Length final : public traits::basic_snippet::DeclaredSnippet {
 public:
  Length();
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::list
