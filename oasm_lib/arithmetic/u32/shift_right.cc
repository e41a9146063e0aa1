#include "oasm_lib/arithmetic/u32/shift_right.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u32 {

ShiftRight::ShiftRight()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u32_shift_right",
                       .inputs = {{DataType::U32(), "arg"}, {DataType::U32(), "shift_amount"}},
                       .outputs = {{DataType::U32(), "shifted_arg"}},
                       .reviewer = kArithmeticReviewer}) {}

// After the bound check, arg · 2^(32 − s) ≤ (2^32 − 1) · 2^32 < p is exact; split puts
// hi = arg div 2^s under lo = (arg mod 2^s) · 2^(32 − s), and hi is kept.
std::vector<LabelledInstruction> ShiftRight::code(Library&) const {
  return assembly::code(
      "{}:  push  32  dup  1  lt  assert  error_id {}  push  -1  mul  addi  32  push  2  pow  "
      "mul  split  pop  1  return ",
      entrypoint(), kErrorId);
}

}  // namespace oasm_lib::arithmetic::u32
