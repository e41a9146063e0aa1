#include "oasm_lib/arithmetic/u128/overflowing_add.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u128 {

// Limb by limb from the least significant: pick or swap the next lhs limb up (parking the
// previous sum limb in its place), add the carry and the rhs limb, split into (carry, limb).
// Each limb sum is at most 2^33 − 1, so every carry is 0 or 1. The final place 4 moves s3
// below s2, leaving s3 s2 s1 s0 c3.
std::vector<LabelledInstruction> OverflowingAdd::addition_code() {
  return assembly::parse(
      " pick  4  add  split  swap  5  add  add  split  swap  5  add  add  split  swap  5  add  "
      "add  split  place  4 ");
}

OverflowingAdd::OverflowingAdd()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u128_overflowing_add",
                       .inputs = {{DataType::U128(), "lhs"}, {DataType::U128(), "rhs"}},
                       .outputs = {{DataType::U128(), "sum"}, {DataType::Bool(), "overflow"}},
                       .reviewer = kArithmeticReviewer}) {}

std::vector<LabelledInstruction> OverflowingAdd::code(Library&) const {
  return assembly::code("{}: {}  return ", entrypoint(), addition_code());
}

}  // namespace oasm_lib::arithmetic::u128
