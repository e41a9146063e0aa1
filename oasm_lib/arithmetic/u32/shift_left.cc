#include "oasm_lib/arithmetic/u32/shift_left.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u32 {

ShiftLeft::ShiftLeft()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u32_shift_left",
                       .inputs = {{DataType::U32(), "arg"}, {DataType::U32(), "shift_amount"}},
                       .outputs = {{DataType::U32(), "shifted_arg"}},
                       .reviewer = kArithmeticReviewer}) {}

// After the bound check, arg · 2^s < 2^63 < p is exact; its low half is the shifted value.
std::vector<LabelledInstruction> ShiftLeft::code(Library&) const {
  return assembly::code(
      "{}:  push  32  dup  1  lt  assert  error_id {}  push  2  pow  mul  split  pick  1  pop  "
      "1  return ",
      entrypoint(), kErrorId);
}

}  // namespace oasm_lib::arithmetic::u32
