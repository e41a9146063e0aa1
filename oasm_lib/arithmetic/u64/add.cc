#include "oasm_lib/arithmetic/u64/add.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

Add::Add()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_add",
                       .inputs = {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}},
                       .outputs = {{DataType::U64(), "sum"}},
                       .reviewer = kArithmeticReviewer}) {}

// With [rhs_hi, rhs_lo, lhs_hi, lhs_lo]: the low limbs' sum splits into (carry, lo); lo goes to
// the bottom and t = carry + lhs_hi + rhs_hi splits into (overflow, hi); hi goes below lo and
// the overflow word must be 0.
std::vector<LabelledInstruction> Add::code(Library&) const {
  const std::vector<LabelledInstruction> addition =
      assembly::parse(" pick  2  add  split  place  3  add  add  split  place  2 ");
  return assembly::code("{}: {}  push  0  eq  assert  error_id {}  return ", entrypoint(), addition,
                        kErrorId);
}

}  // namespace oasm_lib::arithmetic::u64
