// Length: reads a list's length word. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// ("*list": void pointer) → ("list_length": bfe), the word at the pointer, unchecked.
class Length final : public traits::basic_snippet::BasicSnippet {
 public:
  [[nodiscard]] traits::basic_snippet::StackSignature inputs() const override;
  [[nodiscard]] traits::basic_snippet::StackSignature outputs() const override;
  [[nodiscard]] std::string entrypoint() const override;
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
  [[nodiscard]] traits::basic_snippet::SignOffs sign_offs() const override;
};

}  // namespace oasm_lib::list
