// Lt: less-than of two u64 values, consuming both. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("rhs": u64, "lhs": u64) → ("lhs < rhs": bool). A limb that is no u32 fails the VM's u32
// check of `lt`.
class Lt final : public DeclaredSnippet {
 public:
  Lt();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
