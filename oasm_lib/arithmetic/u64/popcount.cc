#include "oasm_lib/arithmetic/u64/popcount.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

StackSignature PopCount::inputs() const { return {{DataType::U64(), "x"}}; }

StackSignature PopCount::outputs() const { return {{DataType::U32(), "pop_count(x)"}}; }

std::string PopCount::entrypoint() const { return "oasmlib_arithmetic_u64_popcount"; }

std::vector<LabelledInstruction> PopCount::code(Library&) const {
  return assembly::code("{}:  pop_count  pick  1  pop_count  add  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
