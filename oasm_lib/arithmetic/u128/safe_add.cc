#include "oasm_lib/arithmetic/u128/safe_add.h"

#include "oasm_lib/arithmetic/u128/overflowing_add.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128 {

StackSignature SafeAdd::inputs() const {
  return {{DataType::U128(), "lhs"}, {DataType::U128(), "rhs"}};
}

StackSignature SafeAdd::outputs() const { return {{DataType::U128(), "sum"}}; }

std::string SafeAdd::entrypoint() const { return "oasmlib_arithmetic_u128_safe_add"; }

// The overflowing addition, then the final carry must be 0.
std::vector<LabelledInstruction> SafeAdd::code(Library&) const {
  return assembly::code("{}: {}  push  0  eq  assert  error_id {}  return ", entrypoint(),
                        OverflowingAdd::addition_code(), kErrorId);
}

}  // namespace oasm_lib::arithmetic::u128
