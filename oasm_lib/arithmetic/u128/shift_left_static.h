// ShiftLeftStatic<N>: a u128 shifted left by a number of bits fixed in the type. Stateless;
// thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::u128 {

namespace detail {
[[nodiscard]] std::string shift_left_static_entrypoint(uint8_t shift);
[[nodiscard]] std::vector<LabelledInstruction> shift_left_static_code(uint8_t shift);
}  // namespace detail

// ("value": u128) → ("shifted_value": u128) = (value << N) mod 2^128. The limbs are taken to
// be u32 values and are not checked. N ≤ 32: beyond it a limb times 2^N could wrap modulo p.
// Empty sign-offs.
template <uint8_t N>
class ShiftLeftStatic final : public BasicSnippet {
  static_assert(N <= 32, "the code shifts correctly by at most 32 bits");

 public:
  [[nodiscard]] StackSignature inputs() const override { return {{DataType::U128(), "value"}}; }
  [[nodiscard]] StackSignature outputs() const override {
    return {{DataType::U128(), "shifted_value"}};
  }
  // "oasmlib_arithmetic_u128_shift_left_static_" followed by N in decimal.
  [[nodiscard]] std::string entrypoint() const override {
    return detail::shift_left_static_entrypoint(N);
  }
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library&) const override {
    return detail::shift_left_static_code(N);
  }
};

}  // namespace oasm_lib::arithmetic::u128
