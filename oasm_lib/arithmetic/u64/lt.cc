#include "oasm_lib/arithmetic/u64/lt.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

StackSignature Lt::inputs() const { return {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}}; }

StackSignature Lt::outputs() const { return {{DataType::Bool(), "lhs < rhs"}}; }

std::string Lt::entrypoint() const { return "oasmlib_arithmetic_u64_lt"; }

// (lhs_hi < rhs_hi) + (lhs_hi = rhs_hi) · (lhs_lo < rhs_lo); the two terms are never both 1.
std::vector<LabelledInstruction> Lt::code(Library&) const {
  return assembly::code(
      "{}:  dup  3  dup  2  lt  pick  4  pick  3  eq  pick  3  pick  3  lt  mul  add  return ",
      entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
