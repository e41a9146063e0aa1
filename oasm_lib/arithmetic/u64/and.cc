#include "oasm_lib/arithmetic/u64/and.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

And::And()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_and",
                       .inputs = {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}},
                       .outputs = {{DataType::U64(), "(lhs & rhs)"}},
                       .reviewer = kArithmeticReviewer}) {}

// Low limbs first: [rhs_hi, lhs_hi, lo] → [lo, rhs_hi, lhs_hi] → [lo, hi] → [hi, lo].
std::vector<LabelledInstruction> And::code(Library&) const {
  return assembly::code("{}:  pick  2  and  place  2  and  pick  1  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
