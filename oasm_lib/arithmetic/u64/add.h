// Add: the sum of two u64 values, failing when it does not fit 64 bits. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("rhs": u64, "lhs": u64) → ("sum": u64). A sum of 2^64 or more fails with error id 310.
// The limbs are taken to be u32 values and are not checked.
class Add final : public BasicSnippet {
 public:
  static constexpr int kErrorId = 310;

  [[nodiscard]] StackSignature inputs() const override;
  [[nodiscard]] StackSignature outputs() const override;
  [[nodiscard]] std::string entrypoint() const override;
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
  [[nodiscard]] SignOffs sign_offs() const override { return sign_off(*this, kArithmeticReviewer); }
};

}  // namespace oasm_lib::arithmetic::u64
