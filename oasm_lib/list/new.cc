/*
 * Generates the code that takes a fresh page and turns it into an empty list by zeroing its first
 * word.
 */
#include "oasm_lib/list/new.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/memory/dyn_malloc.h"

namespace oasm_lib::list {

using data_type::DataType;

New::New()
    : traits::basic_snippet::DeclaredSnippet({.entrypoint = "oasmlib_list_new",
                                              .inputs = {},
                                              .outputs = {{DataType::VoidPointer(), "*list"}}}) {}

// [a] → write 0 at a → [a].
std::vector<LabelledInstruction> New::code(library::Library& library) const {
  const std::string dyn_malloc = library.import(memory::DynMalloc());
  // write_mem leaves the pointer one past the written word, so addi -1 restores a, the list
  // pointer to return.
  return assembly::code("{}:  call {}  push  0  pick  1  write_mem  1  addi  -1  return ",
                        entrypoint(), dyn_malloc);
}

}  // namespace oasm_lib::list
