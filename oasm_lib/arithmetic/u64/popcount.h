// PopCount: the number of one bits of a u64. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("x": u64) → ("pop_count(x)": u32), 0 to 64. A limb that is no u32 fails the VM's u32
// check of `pop_count`.
class PopCount final : public DeclaredSnippet {
 public:
  PopCount();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
