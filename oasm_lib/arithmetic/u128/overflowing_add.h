// OverflowingAdd: the sum of two u128 values modulo 2^128 and its overflow flag. Stateless;
// thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u128 {

// ("lhs": u128, "rhs": u128) → ("sum": u128, "overflow": bool): sum = (lhs + rhs) mod 2^128,
// overflow = 1 exactly when lhs + rhs ≥ 2^128. The limbs are taken to be u32 values and are
// not checked. Note the operand order: lhs deeper, rhs on top.
class OverflowingAdd final : public DeclaredSnippet {
 public:
  // The 16 instructions of the addition: with lhs below rhs, they leave the sum's four limbs
  // and the final carry (0 or 1) on top. Shared with SafeAdd.
  [[nodiscard]] static std::vector<LabelledInstruction> addition_code();

  OverflowingAdd();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u128
