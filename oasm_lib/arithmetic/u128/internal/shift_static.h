// ShiftStatic: what the two static u128 shifts share, a u128 in and a u128 out and a body made
// for a shift of N bits, N fixed in the type. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u128::internal {

// ("value": u128) → ("shifted_value": u128), under the label Entrypoint(N) and with the body
// Code(N), which imports nothing. Empty sign-offs.
template <uint8_t N, std::string (*Entrypoint)(uint8_t),
          std::vector<LabelledInstruction> (*Code)(uint8_t)>
class ShiftStatic : public DeclaredSnippet {
  static_assert(N <= 32, "the code shifts correctly by at most 32 bits");

 public:
  ShiftStatic()
      : DeclaredSnippet({.entrypoint = Entrypoint(N),
                         .inputs = {{DataType::U128(), "value"}},
                         .outputs = {{DataType::U128(), "shifted_value"}}}) {}
  // The library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library&) const override { return Code(N); }
};

}  // namespace oasm_lib::arithmetic::u128::internal
