/*
 * Generates the VM code that hands out dynamic pages by advancing a counter word. That counter is
 * the allocator's only state and lives in VM memory, so successive calls within one run get
 * successive pages.
 */
#include "oasm_lib/memory/dyn_malloc.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/memory/memory.h"

namespace oasm_lib::memory {

using data_type::DataType;

DynMalloc::DynMalloc()
    : traits::basic_snippet::DeclaredSnippet({.entrypoint = "oasmlib_memory_dyn_malloc",
                                              .inputs = {},
                                              .outputs = {{DataType::Bfe(), "*addr"}}}) {}

// c = ram[−1]; c = 1 if c is 0; assert c < limit; ram[−1] = c + 1; return c · 2^32.
std::vector<LabelledInstruction> DynMalloc::code(library::Library&) const {
  const std::string entry = entrypoint();
  const std::string initialize = assembly::fill("{}_initialize", entry);
  // Page 0 holds secret-input objects in the map of memory.h, so a counter of 0 is replaced by 1.
  constexpr uint64_t kFirstPage = 1;
  // The limit check runs before the write, so a failing call leaves the counter as it was.
  return assembly::code(
      "{}:  push {}  read_mem  1  pop  1  dup  0  push  0  eq  skiz  call {}  push {}  dup  1  "
      "lt  assert  error_id  70  dup  0  push  1  add  push {}  write_mem  1  pop  1  push {}  "
      "mul  return {}:  pop  1  push {}  return ",
      entry, DYNAMIC_PAGE_COUNTER_ADDRESS, initialize, DYNAMIC_PAGE_LIMIT,
      DYNAMIC_PAGE_COUNTER_ADDRESS, MEMORY_PAGE_WORDS, initialize, kFirstPage);
}

}  // namespace oasm_lib::memory
