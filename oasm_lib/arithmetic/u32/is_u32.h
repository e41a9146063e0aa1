// IsU32: whether a field element lies below 2^32. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u32 {

// ("value": u32) → ("value < 2^32": bool). The input is declared u32 but may be any field
// element: the result is 1 exactly when its canonical value is below 2^32. Never fails.
class IsU32 final : public DeclaredSnippet {
 public:
  IsU32();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u32
