// And: the bitwise and of two u64 values. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("rhs": u64, "lhs": u64) → ("(lhs & rhs)": u64). A limb that is no u32 fails the VM's u32
// check of `and`.
class And final : public DeclaredSnippet {
 public:
  And();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
