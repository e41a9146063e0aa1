#include "oasm_lib/list/length.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::list {

using data_type::DataType;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

StackSignature Length::inputs() const { return {{DataType::VoidPointer(), "*list"}}; }

StackSignature Length::outputs() const { return {{DataType::Bfe(), "list_length"}}; }

std::string Length::entrypoint() const { return "oasmlib_list_length"; }

std::vector<LabelledInstruction> Length::code(library::Library&) const {
  return assembly::code("{}:  read_mem  1  pop  1  return ", entrypoint());
}

SignOffs Length::sign_offs() const {
  return traits::basic_snippet::sign_off(*this, traits::basic_snippet::kMemoryListsReviewer);
}

}  // namespace oasm_lib::list
