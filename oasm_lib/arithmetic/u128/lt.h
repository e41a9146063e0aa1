// Lt: less-than of two u128 values, built on the u64 comparison. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u128 {

// ("rhs": u128, "lhs": u128) → ("cmp": bool) = lhs < rhs. A limb that is no u32 fails the VM's
// u32 check of `lt`. Note the operand order: rhs deeper, lhs on top.
class Lt final : public DeclaredSnippet {
 public:
  Lt();
  // Imports the u64 Lt into `library` and calls it.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u128
