#include "oasm_lib/arithmetic/u64/decr.h"

#include <fmt/format.h>

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

Decr::Decr()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_decr",
                       .inputs = {{DataType::U64(), "arg"}},
                       .outputs = {{DataType::U64(), "(arg-1)"}},
                       .reviewer = kArithmeticReviewer}) {}

// The low limb is lowered; only when it was 0 (now −1) the carry block borrows from the high
// limb, which must not be 0, and sets the low limb to 2^32 − 1.
std::vector<LabelledInstruction> Decr::code(Library&) const {
  const std::string entry = entrypoint();
  const std::string propagate_carry = fmt::format("{}_propagate_carry", entry);
  return assembly::code(
      "{}:  addi  -1  dup  0  push  -1  eq  skiz  call {}  return {}:  add  dup  0  push  -1  "
      "eq  push  0  eq  assert  error_id {}  push {}  return ",
      entry, propagate_carry, propagate_carry, kErrorId, uint64_t{0xffff'ffff});
}

}  // namespace oasm_lib::arithmetic::u64
