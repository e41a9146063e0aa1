#include "oasm_lib/arithmetic/u64/lt.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

Lt::Lt()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_lt",
                       .inputs = {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}},
                       .outputs = {{DataType::Bool(), "lhs < rhs"}},
                       .reviewer = kArithmeticReviewer}) {}

// (lhs_hi < rhs_hi) + (lhs_hi = rhs_hi) · (lhs_lo < rhs_lo); the two terms are never both 1.
std::vector<LabelledInstruction> Lt::code(Library&) const {
  return assembly::code(
      "{}:  dup  3  dup  2  lt  pick  4  pick  3  eq  pick  3  pick  3  lt  mul  add  return ",
      entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
