#include "oasm_lib/hashing/absorb_multiple.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::hashing {

using data_type::DataType;

AbsorbMultiple::AbsorbMultiple()
    : traits::basic_snippet::DeclaredSnippet(
          {.entrypoint = "oasmlib_hashing_absorb_multiple",
           .inputs = {{DataType::VoidPointer(), "*sequence"}, {DataType::U32(), "len"}},
           .outputs = {},
           .reviewer = traits::basic_snippet::kMemoryListsReviewer}) {}

// [s, len] → [r, end = s + len − r, 0, 0, 0, 0, s] → absorb full chunks up to end →
// [r, end − 1, 9 − r] → push 9 − r zeros beneath r → [zeros, 1, end − 1, end − 1 + r] → read
// the remainder words beneath the lower pointer, the word at end on top → absorb the ten.
std::vector<LabelledInstruction> AbsorbMultiple::code(library::Library&) const {
  const std::string entry = entrypoint();
  const std::string full_chunks = assembly::fill("{}_absorb_all_full_chunks", entry);
  const std::string pad_zeros = assembly::fill("{}_pad_varnum_zeros", entry);
  const std::string read_remainder = assembly::fill("{}_read_remainder", entry);
  return assembly::code(
      "{}:  push  10  dup  1  div_mod  place  2  pop  1  dup  1  push  -1  mul  dup  3  add  "
      "add  push  0  push  0  push  0  push  0  pick  6  call {}  pop  5  addi  -1  dup  1  "
      "push  -1  mul  addi  9  call {}  pop  1  push  1  swap  2  dup  1  add  call {}  pop  2  "
      "sponge_absorb  return {}:  dup  5  dup  1  eq  skiz  return  sponge_absorb_mem  recurse "
      "{}:  dup  0  push  0  eq  skiz  return  push  0  place  3  addi  -1  recurse {}:  dup  1  "
      "dup  1  eq  skiz  return  read_mem  1  pick  1  place  2  recurse ",
      entry, full_chunks, pad_zeros, read_remainder, full_chunks, pad_zeros, read_remainder);
}

}  // namespace oasm_lib::hashing
