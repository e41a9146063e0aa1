#include "oasm_lib/arithmetic/u128/lt.h"

#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128 {

Lt::Lt()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u128_lt",
                       .inputs = {{DataType::U128(), "rhs"}, {DataType::U128(), "lhs"}},
                       .outputs = {{DataType::Bool(), "cmp"}},
                       .reviewer = kArithmeticReviewer}) {}

// With rhs (r3 r2 r1 r0) below lhs (l3 l2 l1 l0): lo_lt = (l1 l0 < r1 r0) on the low halves,
// hi_eq = (l3 l2 = r3 r2) on copies of the high halves, then hi_lt + hi_eq · lo_lt; the two
// terms are never both 1.
std::vector<LabelledInstruction> Lt::code(Library& library) const {
  const std::vector<LabelledInstruction> u64_eq =
      data_type::compare_elem_of_stack_size(DataType::U64().stack_size());
  const std::string u64_lt = library.import(u64::Lt());
  return assembly::code(
      "{}:  pick  5  pick  5  pick  3  pick  3  call {}  dup  4  dup  4  dup  4  dup  4 {}  mul  "
      "place  4  call {}  add  return ",
      entrypoint(), u64_lt, u64_eq, u64_lt);
}

}  // namespace oasm_lib::arithmetic::u128
