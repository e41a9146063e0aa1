#include "oasm_lib/hashing/algebraic_hasher/sample_indices.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/list/length.h"
#include "oasm_lib/list/new.h"
#include "oasm_lib/list/push.h"

namespace oasm_lib::hashing::algebraic_hasher {

using data_type::DataType;

SampleIndices::SampleIndices()
    : traits::basic_snippet::DeclaredSnippet(
          {.entrypoint = "oasmlib_hashing_algebraic_hasher_sample_indices",
           .inputs = {{DataType::U32(), "number"}, {DataType::U32(), "upper_bound"}},
           .outputs = {{DataType::List(DataType::U32()), "*indices"}}}) {}

// Entry: [N, U] → [N, M = U − 1, L = new list] → main loop → [L].
// Main loop: [N, M, L] → return once length(L) = N → squeeze w9 … w0 → per word, with
// copies [N, M, L] above it: b = (length(L) ≠ N) · (w ≠ −1) → b ? then_reduce_and_save :
// else_drop_tip → after the ten words drop the copies and loop.
std::vector<LabelledInstruction> SampleIndices::code(library::Library& library) const {
  const std::string new_list = library.import(list::New());
  const std::string length = library.import(list::Length());
  const std::string push = library.import(list::Push(DataType::U32()));

  const std::string entry = entrypoint();
  const std::string main_loop = assembly::fill("{}_main_loop", entry);
  const std::string then_reduce = assembly::fill("{}_then_reduce_and_save", entry);
  const std::string else_drop = assembly::fill("{}_else_drop_tip", entry);

  // Leaves [.., not b, b] for the word beneath the three copies.
  const std::vector<LabelledInstruction> candidate = assembly::code(
      " dup  0  call {}  dup  3  eq  push  0  eq  dup  4  push  -1  eq  push  0  eq  mul  "
      "dup  0  push  0  eq  swap  1 ",
      length);
  const auto& c = candidate;
  const std::string& tr = then_reduce;
  const std::string& ed = else_drop;

  return assembly::code(
      "{}:  call {}  swap  1  push  -1  add  swap  1  call {}  swap  2  pop  2  return {}:  "
      "dup  0  call {}  dup  3  eq  skiz  return  sponge_squeeze  dup  12  dup  12  dup  12 {}  "
      "skiz  call {}  skiz  call {} {}  skiz  call {}  skiz  call {} {}  skiz  call {}  skiz  "
      "call {} {}  skiz  call {}  skiz  call {} {}  skiz  call {}  skiz  call {} {}  skiz  "
      "call {}  skiz  call {} {}  skiz  call {}  skiz  call {} {}  skiz  call {}  skiz  "
      "call {} {}  skiz  call {}  skiz  call {} {}  skiz  call {}  skiz  call {}  pop  3  "
      "recurse {}:  pop  1  swap  2  swap  3  split  dup  2  and  swap  1  pop  1  swap  1  "
      "swap  2  swap  1  dup  1  swap  1  call {}  push  0  return {}:  swap  2  swap  3  "
      "pop  1  swap  1  return ",
      entry, new_list, main_loop, main_loop, length,          //
      c, tr, ed, c, tr, ed, c, tr, ed, c, tr, ed, c, tr, ed,  //
      c, tr, ed, c, tr, ed, c, tr, ed, c, tr, ed, c, tr, ed,  //
      tr, push, ed);
}

}  // namespace oasm_lib::hashing::algebraic_hasher
