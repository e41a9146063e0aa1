// SafeAdd: the sum of two u128 values, failing when it does not fit 128 bits. Stateless;
// thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u128 {

// ("lhs": u128, "rhs": u128) → ("sum": u128). A sum of 2^128 or more fails with error id 170.
// The limbs are taken to be u32 values and are not checked. Empty sign-offs.
class SafeAdd final : public DeclaredSnippet {
 public:
  static constexpr int kErrorId = 170;

  SafeAdd();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u128
