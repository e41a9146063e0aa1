#include "oasm_lib/arithmetic/u64/log_2_floor.h"

#include <fmt/format.h>

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

Log2Floor::Log2Floor()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_log_2_floor",
                       .inputs = {{DataType::U64(), "x"}},
                       .outputs = {{DataType::U32(), "log_2_floor(x)"}},
                       .reviewer = kArithmeticReviewer}) {}

// A flag 1 under a copy of hi: when hi ≠ 0 the first block answers 32 + log2(hi) and leaves a 0
// that skips the second; otherwise the flag 1 calls the second block, which answers log2(lo).
// The first block's pop_count only makes the VM check that lo is a u32.
std::vector<LabelledInstruction> Log2Floor::code(Library&) const {
  const std::string entry = entrypoint();
  const std::string hi_neq_zero = fmt::format("{}_hi_neq_zero", entry);
  const std::string hi_eq_zero = fmt::format("{}_hi_eq_zero", entry);
  return assembly::code(
      "{}:  push  1  dup  2  skiz  call {}  skiz  call {}  return {}:  pop  1  pop_count  pop  "
      "1  log_2_floor  addi  32  push  0  return {}:  pick  1  pop  1  log_2_floor  return ",
      entry, hi_neq_zero, hi_eq_zero, hi_neq_zero, hi_eq_zero);
}

}  // namespace oasm_lib::arithmetic::u64
