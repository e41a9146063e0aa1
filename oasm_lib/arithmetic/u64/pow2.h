// Pow2: 2 to the power of a u32 below 64, as a u64. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("arg": u32) → ("(2^arg)": u64). arg of 64 or more fails with error id 360 (one that is
// no u32 already fails the VM's u32 check of `lt`).
class Pow2 final : public DeclaredSnippet {
 public:
  static constexpr int kErrorId = 360;

  Pow2();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
