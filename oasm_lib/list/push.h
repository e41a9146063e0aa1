// Push: appends one element to a list in memory, for one element type. Thread-safe as a
// plain value.
#pragma once

#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// ("*list": list of T, "element": T) → (). With s = T's stack size and n the length word at
// the list pointer a: writes n + 1 at a, then the element's s words at a + 1 + n·s upward
// (its top-of-stack word first). Fails with error id 410, after the new length was written,
// when n·s + s − 1 ≥ 2^32; a length that is no u32 product fails the VM's u32 checks.
class Push final : public traits::basic_snippet::BasicSnippet {
 public:
  // Panics "assertion failed: element_type.stack_size() < 16" for a stack size of 16 or more
  // (it names a register of `pick`), "element should have static length" for a type without
  // one (lists, void pointers, what holds them) and "element must not be zero-sized" for a
  // static length of 0, checked in this order.
  explicit Push(data_type::DataType element_type);

  [[nodiscard]] const data_type::DataType& element_type() const { return element_type_; }

  [[nodiscard]] traits::basic_snippet::StackSignature inputs() const override;
  [[nodiscard]] traits::basic_snippet::StackSignature outputs() const override;
  // "oasmlib_list_push___" and the element type's label.
  [[nodiscard]] std::string entrypoint() const override;
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
  // One entry for element stack sizes 1, 2, 3 and 5; empty for any other.
  [[nodiscard]] traits::basic_snippet::SignOffs sign_offs() const override;

 private:
  data_type::DataType element_type_;
};

}  // namespace oasm_lib::list
