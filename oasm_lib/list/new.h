// New: creates an empty list in a fresh dynamic page. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// () → ("*list": void pointer): the first address of a page from DynMalloc, whose word (the
// length) is set to 0. Fails where DynMalloc fails.
class New final : public traits::basic_snippet::DeclaredSnippet {
 public:
  New();
  // Imports DynMalloc.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::list
