#include "oasm_lib/mmr/bag_peaks.h"

#include "oasm_lib/arithmetic/u64/popcount.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"

namespace oasm_lib::mmr {

using data_type::DataType;

BagPeaks::BagPeaks()
    : DeclaredSnippet({.entrypoint = "oasmlib_mmr_bag_peaks",
                       .inputs = {{DataType::List(DataType::Digest()), "*mmra"}},
                       .outputs = {{DataType::Digest(), "digest"}}}) {}

std::vector<LabelledInstruction> BagPeaks::code(Library& library) const {
  const std::string entry = entrypoint();
  const std::string loop = assembly::fill("{}_loop", entry);
  // (…, a) → (…, a + 1, a + 1 + si): the peaks list and, on top, the leaf count, asserting
  // si < 2^28 (error id 183).
  const std::vector<LabelledInstruction> destructure =
      structure::auto_generated_oasm_object_implementations::mmr_accumulator().destructure();
  const std::string pop_count = library.import(arithmetic::u64::PopCount());

  // After the leaf count is read and m checked, top last: peaks pointer, m, then the start
  // value hash(lo, hi, 0 x 8). The loop walks a pointer from the last word of the last peak
  // (peaks pointer + 5m) down to the peaks pointer, folding acc = hash(peak, acc).
  return assembly::code(
      "{}: {}  addi  1  read_mem  2  pop  1  hint leaf_count: u64 = stack[0..2]  dup  1  dup  1  "
      "call {}  dup  3  read_mem  1  pop  1  dup  1  eq  assert  error_id {}  hint num_peaks: "
      "u32 = stack[0]  place  2  push  0  push  0  push  0  push  0  push  0  push  0  push  0  "
      "push  0  pick  9  pick  9  hash  pick  5  push {}  mul  dup  6  add  place  5  dup  6  "
      "dup  6  eq  push  0  eq  skiz  call {}  pick  6  pick  6  pop  2  return {}:  pick  5  "
      "read_mem {}  place  10  hash  recurse_or_return ",
      entry, destructure, pop_count, 560, 5, loop, loop, 5);
}

}  // namespace oasm_lib::mmr
