#include "oasm_lib/arithmetic/u32/is_u32.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u32 {

StackSignature IsU32::inputs() const { return {{DataType::U32(), "value"}}; }

StackSignature IsU32::outputs() const { return {{DataType::Bool(), "value < 2^32"}}; }

std::string IsU32::entrypoint() const { return "oasmlib_arithmetic_u32_is_u32"; }

// split leaves hi = a div 2^32 under lo; the value is a u32 exactly when hi is 0.
std::vector<LabelledInstruction> IsU32::code(Library&) const {
  return assembly::code("{}:  split  pop  1  push  0  eq  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u32
