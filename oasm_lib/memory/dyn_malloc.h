// DynMalloc: hands out one fresh dynamic memory page per call (memory.h has the map).
// Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::memory {

using orvik_isa::instruction::LabelledInstruction;

// () → ("*addr": bfe), the first address of page c, where c is the page counter at
// DYNAMIC_PAGE_COUNTER_ADDRESS (0 read as 1); the counter becomes c + 1. Pages are never
// freed. A counter of DYNAMIC_PAGE_LIMIT or more fails the assertion with error id 70; one
// that is no u32 fails the VM's u32 check of `lt`.
class DynMalloc final : public traits::basic_snippet::DeclaredSnippet {
 public:
  DynMalloc();
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::memory
