// ShiftLeftStatic<N>: a u128 shifted left by a number of bits fixed in the type. Stateless;
// thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oasm_lib/arithmetic/internal/snippet.h"
#include "oasm_lib/arithmetic/u128/internal/shift_static.h"

namespace oasm_lib::arithmetic::u128 {

namespace detail {
[[nodiscard]] std::string shift_left_static_entrypoint(uint8_t shift);
[[nodiscard]] std::vector<LabelledInstruction> shift_left_static_code(uint8_t shift);
}  // namespace detail

// ("value": u128) → ("shifted_value": u128) = (value << N) mod 2^128. The limbs are taken to
// be u32 values and are not checked. N ≤ 32: beyond it a limb times 2^N could wrap modulo p.
// Label "oasmlib_arithmetic_u128_shift_left_static_" followed by N in decimal.
template <uint8_t N>
class ShiftLeftStatic final : public internal::ShiftStatic<N, detail::shift_left_static_entrypoint,
                                                           detail::shift_left_static_code> {};

}  // namespace oasm_lib::arithmetic::u128
