// Add: the sum of two u64 values, failing when it does not fit 64 bits. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("rhs": u64, "lhs": u64) → ("sum": u64). A sum of 2^64 or more fails with error id 310.
// The limbs are taken to be u32 values and are not checked.
class Add final : public DeclaredSnippet {
 public:
  static constexpr int kErrorId = 310;

  Add();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
