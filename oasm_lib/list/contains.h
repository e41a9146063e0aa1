// Contains: whether a list in memory holds a given value, for one element type. Thread-safe
// as a plain value.
#pragma once

#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// ("self": list of T, "needle": T) → ("match_found": bool). The needle is parked in a static
// block of s words (s = T's stack size) and compared, word by word, with the elements from
// the last to the first; the loop stops at the first match. The length word is not checked.
class Contains final : public traits::basic_snippet::BasicSnippet {
 public:
  // Panics "element should have static length" for a type without one and "element must not
  // be zero-sized" for a static length of 0.
  explicit Contains(data_type::DataType element_type);

  [[nodiscard]] const data_type::DataType& element_type() const { return element_type_; }

  [[nodiscard]] traits::basic_snippet::StackSignature inputs() const override;
  [[nodiscard]] traits::basic_snippet::StackSignature outputs() const override;
  // "oasmlib_list_contains___" and the element type's label.
  [[nodiscard]] std::string entrypoint() const override;
  // Reserves the needle block with library.kmalloc(s) on every call, so the body depends on
  // the library's earlier static allocations; imports nothing. Panics "assertion failed:
  // stack_size + 1 < NUM_OP_STACK_REGISTERS" for s ≥ 15 (after reserving the block).
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;

 private:
  data_type::DataType element_type_;
};

}  // namespace oasm_lib::list
