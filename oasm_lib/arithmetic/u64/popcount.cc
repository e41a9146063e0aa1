/*
 * Generates the one-bit count of a u64 by counting its two limbs separately and adding the
 * results.
 */
#include "oasm_lib/arithmetic/u64/popcount.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::u64 {

PopCount::PopCount()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_u64_popcount",
                       .inputs = {{DataType::U64(), "x"}},
                       .outputs = {{DataType::U32(), "pop_count(x)"}},
                       .reviewer = kArithmeticReviewer}) {}

// `pick 1` lifts the high limb over the first count; 2^32 + 3 has the limbs (1, 3) and gives 2 + 1
// = 3.
std::vector<LabelledInstruction> PopCount::code(Library&) const {
  return assembly::code("{}:  pop_count  pick  1  pop_count  add  return ", entrypoint());
}

}  // namespace oasm_lib::arithmetic::u64
