#include "oasm_lib/arithmetic/u128/shift_left_static.h"

#include <fmt/format.h>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128::detail {

std::string shift_left_static_entrypoint(uint8_t shift) {
  return fmt::format("oasmlib_arithmetic_u128_shift_left_static_{}", unsigned{shift});
}

// With w3 w2 w1 w0 and c = 2^N: xb_mul scales w0, w1, w2 by c and then w3 is scaled; each
// product (below 2^64 − 2^32 < p for N ≤ 32, so exact) splits into H_i L_i, deepest first
// H3 L3 H2 L2 H1 L1 H0 L0. The place/add steps form L0, H0 + L1, H1 + L2, H2 + L3 at the bottom
// and pop 1 drops H3. The additions never carry: H_i < 2^N and L_{i+1} is a multiple of 2^N
// below 2^32.
std::vector<LabelledInstruction> shift_left_static_code(uint8_t shift) {
  LUMERA_CHECK(shift <= 32, "a static u128 shift moves at most 32 bits");
  const uint64_t factor = uint64_t{1} << shift;
  return assembly::code(
      "{}:  push {}  xb_mul  pick  3  push {}  mul  split  pick  4  split  pick  5  split  pick  "
      "6  split  place  7  add  place  6  add  place  5  add  place  4  pop  1  return ",
      shift_left_static_entrypoint(shift), factor, factor);
}

}  // namespace oasm_lib::arithmetic::u128::detail
