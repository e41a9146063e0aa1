/*
 * Builds a checked u128 addition by appending an assertion on the final carry to the code of
 * OverflowingAdd.
 */
#include "oasm_lib/arithmetic/u128/safe_add.h"

#include "oasm_lib/arithmetic/u128/overflowing_add.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128 {

SafeAdd::SafeAdd()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u128_safe_add",
                       .inputs = {{DataType::U128(), "lhs"}, {DataType::U128(), "rhs"}},
                       .outputs = {{DataType::U128(), "sum"}}}) {}

// The overflowing addition, then the final carry must be 0.
std::vector<LabelledInstruction> SafeAdd::code(Library&) const {
  // A carry of 0 becomes 1 under eq, which assert accepts and removes, leaving just the four sum
  // limbs.
  return assembly::code("{}: {}  push  0  eq  assert  error_id {}  return ", entrypoint(),
                        OverflowingAdd::addition_code(), kErrorId);
}

}  // namespace oasm_lib::arithmetic::u128
