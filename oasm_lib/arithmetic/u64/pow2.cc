#include "oasm_lib/arithmetic/u64/pow2.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

Pow2::Pow2()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_pow2",
                       .inputs = {{DataType::U32(), "arg"}},
                       .outputs = {{DataType::U64(), "(2^arg)"}},
                       .reviewer = kArithmeticReviewer}) {}

// The bound is asserted before the power is taken; 2^63 < p, so the split is exact.
std::vector<LabelledInstruction> Pow2::code(Library&) const {
  return assembly::code(
      "{}:  push  64  dup  1  lt  assert  error_id {}  push  2  pow  split  return ", entrypoint(),
      kErrorId);
}

}  // namespace oasm_lib::arithmetic::u64
