/*
 * Generates a u64 less-than that leaves rhs and lhs on the stack and puts the result above them.
 */
#include "oasm_lib/arithmetic/u64/lt_preserve_args.h"

#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

namespace {

StackSignature operands() { return {{DataType::U64(), "rhs"}, {DataType::U64(), "lhs"}}; }

// The operands, then Lt's result.
StackSignature operands_and_result() {
  // Taking the result entry from Lt keeps both declarations in step.
  StackSignature outputs = operands();
  for (auto& output : Lt().outputs()) outputs.push_back(std::move(output));
  return outputs;
}

}  // namespace

LtPreserveArgs::LtPreserveArgs()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_lt_preserve_args",
                       .inputs = operands(),
                       .outputs = operands_and_result(),
                       .reviewer = kArithmeticReviewer}) {}

// Lt's three comparisons, made on copies.
std::vector<LabelledInstruction> LtPreserveArgs::code(Library&) const {
  // Each result left on top pushes the operands one deeper: rhs's high limb is read with `dup 3`
  // for the first comparison and `dup 4` for the second.
  return assembly::code(
      "{}:  dup  3  dup  2  lt  dup  4  dup  3  eq  dup  4  dup  3  lt  mul  add  return ",
      entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
