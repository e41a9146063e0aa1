// Lt: less-than of two signed 128-bit values, reduced to the u128 comparison. Stateless;
// thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::i128 {

// ("rhs": i128, "lhs": i128) → ("result": bool) = lhs < rhs as two's-complement numbers.
// A limb that is no u32 fails the VM's u32 check of `xor` or `lt`. Empty sign-offs.
class Lt final : public DeclaredSnippet {
 public:
  Lt();
  // Imports the u128 Lt (and with it the u64 Lt) into `library` and calls it.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::i128
