#include "oasm_lib/arithmetic/u64/and.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

StackSignature And::inputs() const { return {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}}; }

StackSignature And::outputs() const { return {{DataType::U64(), "(lhs & rhs)"}}; }

std::string And::entrypoint() const { return "oasmlib_arithmetic_u64_and"; }

// Low limbs first: [rhs_hi, lhs_hi, lo] → [lo, rhs_hi, lhs_hi] → [lo, hi] → [hi, lo].
std::vector<LabelledInstruction> And::code(Library&) const {
  return assembly::code("{}:  pick  2  and  place  2  and  pick  1  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
