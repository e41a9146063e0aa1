#include "oasm_lib/arithmetic/u128/shift_right_static.h"

#include <fmt/format.h>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128::detail {

std::string shift_right_static_entrypoint(uint8_t shift) {
  return fmt::format("oasmlib_arithmetic_u128_shift_right_static_{}", unsigned{shift});
}

// With w3 w2 w1 w0 and c = 2^(32 − N): w3 and then (xb_mul) w0, w1, w2 are scaled by c; each
// product (at most 2^64 − 2^32 < p, so exact) splits into H_i = w_i >> N and
// L_i = (w_i mod 2^N) · 2^(32 − N), deepest first H3 L3 H2 L2 H1 L1 H0 L0. pop 1 drops L0 and
// the add/place steps leave H3, H2 + L3, H1 + L2, H0 + L1.
std::vector<LabelledInstruction> shift_right_static_code(uint8_t shift) {
  LUMERA_CHECK(shift <= 32, "a static u128 shift moves at most 32 bits");
  const uint64_t factor = uint64_t{1} << (32 - shift);
  return assembly::code(
      "{}:  pick  3  push {}  mul  place  3  push {}  xb_mul  pick  3  split  pick  4  split  "
      "pick  5  split  pick  6  split  pop  1  add  place  4  add  place  3  add  place  2  "
      "return ",
      shift_right_static_entrypoint(shift), factor, factor);
}

}  // namespace oasm_lib::arithmetic::u128::detail
