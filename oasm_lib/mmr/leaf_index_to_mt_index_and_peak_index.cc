/*
 * Generates code that locates a leaf of a Merkle mountain range: which peak holds it, and which
 * node it is in that peak's tree. The highest bit where leaf index and leaf count differ gives the
 * peak's height. The node index and peak index are then derived with masks and bit counts, all
 * through imported u64 snippets.
 */
#include "oasm_lib/mmr/leaf_index_to_mt_index_and_peak_index.h"

#include "oasm_lib/arithmetic/u64/add.h"
#include "oasm_lib/arithmetic/u64/and.h"
#include "oasm_lib/arithmetic/u64/decr.h"
#include "oasm_lib/arithmetic/u64/log_2_floor.h"
#include "oasm_lib/arithmetic/u64/lt_preserve_args.h"
#include "oasm_lib/arithmetic/u64/popcount.h"
#include "oasm_lib/arithmetic/u64/pow2.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::mmr {

using data_type::DataType;

MmrLeafIndexToMtIndexAndPeakIndex::MmrLeafIndexToMtIndexAndPeakIndex()
    : DeclaredSnippet({.entrypoint = "oasmlib_mmr_leaf_index_to_mt_index_and_peak_index",
                       .inputs = {{DataType::U64(), "num_leafs"}, {DataType::U64(), "leaf_index"}},
                       .outputs = {{DataType::U64(), "mt_index"}, {DataType::U32(), "peak_index"}},
                       .reviewer = traits::basic_snippet::kMmrReviewer}) {}

// The assertion l < n must come first: with l = n the xor is 0 and has no highest bit. Once it
// holds, the highest differing bit is set in n and clear in l. For n = 7, l = 5: x = 2, k = 1,
// mask = 1, so mt_index = 1 + 2 = 3 and peak_index = 3 − 1 − 1 = 1.
std::vector<LabelledInstruction> MmrLeafIndexToMtIndexAndPeakIndex::code(Library& library) const {
  const std::string log_2_floor = library.import(arithmetic::u64::Log2Floor());
  const std::string lt_preserve_args = library.import(arithmetic::u64::LtPreserveArgs());
  const std::string add = library.import(arithmetic::u64::Add());
  // And and PopCount are each called twice in the template but need only one import.
  const std::string and_ = library.import(arithmetic::u64::And());
  const std::string pow2 = library.import(arithmetic::u64::Pow2());
  const std::string decr = library.import(arithmetic::u64::Decr());
  const std::string pop_count = library.import(arithmetic::u64::PopCount());

  // x = l xor n limb by limb; k = log2_floor(x); mask = 2^k − 1; mt_index = (l and mask) +
  // 2^k; peak_index = popcount(n) − popcount(n and mask) − 1.
  return assembly::code(
      "{}:  call {}  assert  error_id {}  dup  3  dup  2  xor  dup  3  dup  2  xor  call {}  "
      "call {}  dup  1  dup  1  call {}  dup  1  dup  1  pick  7  pick  7  call {}  pick  5  "
      "pick  5  call {}  place  5  place  5  dup  3  dup  3  call {}  place  4  call {}  call {}  "
      "push  -1  mul  add  addi  -1  return ",
      entrypoint(), lt_preserve_args, 350, log_2_floor, pow2, decr, and_, add, pop_count, and_,
      pop_count);
}

}  // namespace oasm_lib::mmr
