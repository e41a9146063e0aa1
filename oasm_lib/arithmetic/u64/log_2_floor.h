// Log2Floor: the floor of the base-2 logarithm of a u64. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("x": u64) → ("log_2_floor(x)": u32), 0 to 63. x = 0 fails the VM's `log_2_floor`
// (LogarithmOfZero); so does a limb that is no u32 where it is examined (the u32 check).
class Log2Floor final : public DeclaredSnippet {
 public:
  Log2Floor();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
