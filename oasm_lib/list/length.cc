/*
 * Generates the code that replaces a list pointer by the word it points to.
 */
#include "oasm_lib/list/length.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::list {

using data_type::DataType;

Length::Length()
    : traits::basic_snippet::DeclaredSnippet(
          {.entrypoint = "oasmlib_list_length",
           .inputs = {{DataType::VoidPointer(), "*list"}},
           .outputs = {{DataType::Bfe(), "list_length"}},
           .reviewer = traits::basic_snippet::kMemoryListsReviewer}) {}

std::vector<LabelledInstruction> Length::code(library::Library&) const {
  // read_mem leaves the moved pointer on top of the word it has read, and pop 1 drops it.
  return assembly::code("{}:  read_mem  1  pop  1  return ", entrypoint());
}

}  // namespace oasm_lib::list
