#include "oasm_lib/arithmetic/u64/lt_preserve_args.h"

#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

StackSignature LtPreserveArgs::inputs() const {
  return {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}};
}

StackSignature LtPreserveArgs::outputs() const {
  StackSignature outputs = inputs();
  for (auto& output : Lt().outputs()) outputs.push_back(std::move(output));
  return outputs;
}

std::string LtPreserveArgs::entrypoint() const { return "oasmlib_arithmetic_u64_lt_preserve_args"; }

// Lt's three comparisons, made on copies.
std::vector<LabelledInstruction> LtPreserveArgs::code(Library&) const {
  return assembly::code(
      "{}:  dup  3  dup  2  lt  dup  4  dup  3  eq  dup  4  dup  3  lt  mul  add  return ",
      entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
