// ShiftRight: a u32 shifted right (logically) by a run-time amount below 32. Stateless;
// thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u32 {

// ("arg": u32, "shift_amount": u32) → ("shifted_arg": u32) = arg >> shift_amount, zeros
// shifted in. A shift amount of 32 or more fails with error id 490 (one that is no u32 already
// fails the VM's u32 check of `lt`). arg is not checked.
class ShiftRight final : public DeclaredSnippet {
 public:
  static constexpr int kErrorId = 490;

  ShiftRight();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u32
