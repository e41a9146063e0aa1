#include "oasm_lib/arithmetic/u32/is_u32.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u32 {

IsU32::IsU32()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u32_is_u32",
                       .inputs = {{DataType::U32(), "value"}},
                       .outputs = {{DataType::Bool(), "value < 2^32"}},
                       .reviewer = kArithmeticReviewer}) {}

// split leaves hi = a div 2^32 under lo; the value is a u32 exactly when hi is 0.
std::vector<LabelledInstruction> IsU32::code(Library&) const {
  return assembly::code("{}:  split  pop  1  push  0  eq  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u32
