// Get: reads the element at an index of a list in memory, for one element type. Thread-safe
// as a plain value.
#pragma once

#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace oasm_lib::list {

using orvik_isa::instruction::LabelledInstruction;

// ("*list": list of T, "index": u32) → ("element": T), in the stack order Push took it.
// Fails with error id 380 when the index is not below the length and with error id 381 when
// (index + 1)·s ≥ 2^32 (s = T's stack size); an index or length that is no u32 fails the
// VM's u32 check of `lt`.
class Get final : public traits::basic_snippet::BasicSnippet {
 public:
  // Panics "element should have static length" for a type without one and "element must not
  // be zero-sized" for a static length of 0. Any stack size is accepted.
  explicit Get(data_type::DataType element_type);

  [[nodiscard]] const data_type::DataType& element_type() const { return element_type_; }

  [[nodiscard]] traits::basic_snippet::StackSignature inputs() const override;
  [[nodiscard]] traits::basic_snippet::StackSignature outputs() const override;
  // "oasmlib_list_get_element___" and the element type's label.
  [[nodiscard]] std::string entrypoint() const override;
  // Imports Length.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;

 private:
  data_type::DataType element_type_;
};

}  // namespace oasm_lib::list
