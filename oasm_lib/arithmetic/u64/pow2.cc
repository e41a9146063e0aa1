#include "oasm_lib/arithmetic/u64/pow2.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

StackSignature Pow2::inputs() const { return {{DataType::U32(), "arg"}}; }

StackSignature Pow2::outputs() const { return {{DataType::U64(), "(2^arg)"}}; }

std::string Pow2::entrypoint() const { return "oasmlib_arithmetic_u64_pow2"; }

// The bound is asserted before the power is taken; 2^63 < p, so the split is exact.
std::vector<LabelledInstruction> Pow2::code(Library&) const {
  return assembly::code(
      "{}:  push  64  dup  1  lt  assert  error_id {}  push  2  pow  split  return ", entrypoint(),
      kErrorId);
}

}  // namespace oasm_lib::arithmetic::u64
