#include "oasm_lib/arithmetic/i128/lt.h"

#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::i128 {

Lt::Lt()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_i128_lt",
                       .inputs = {{DataType::I128(), "rhs"}, {DataType::I128(), "lhs"}},
                       .outputs = {{DataType::Bool(), "result"}}}) {}

// Flipping bit 31 of both most significant limbs adds 2^127 modulo 2^128, which maps
// −2^127 .. 2^127 − 1 in order onto 0 .. 2^128 − 1; the unsigned comparison then decides.
std::vector<LabelledInstruction> Lt::code(Library& library) const {
  const std::string u128_lt = library.import(u128::Lt());
  constexpr uint64_t kSignBit = uint64_t{1} << 31;
  const std::vector<LabelledInstruction> flip_signs = assembly::code(
      " pick  3  push {}  xor  place  3  pick  7  push {}  xor  place  7 ", kSignBit, kSignBit);
  return assembly::code("{}: {}  call {}  return ", entrypoint(), flip_signs, u128_lt);
}

}  // namespace oasm_lib::arithmetic::i128
