// Decr: a u64 minus 1, failing on 0. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u64 {

// ("arg": u64) → ("(arg-1)": u64). The input 0 fails with error id 110. The limbs are not
// checked.
class Decr final : public DeclaredSnippet {
 public:
  static constexpr int kErrorId = 110;

  Decr();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::u64
