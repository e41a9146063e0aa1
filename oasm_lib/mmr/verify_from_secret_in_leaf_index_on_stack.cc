/*
 * Generates the code that folds a leaf upwards and compares the outcome with a stored peak. An
 * imported snippet first turns leaf count and leaf index into a tree index and a peak index. A
 * loop then steps the digest up until the tree index is 1, and the peak at the peak index is
 * loaded for the comparison.
 */
#include "oasm_lib/mmr/verify_from_secret_in_leaf_index_on_stack.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_step_u64_index.h"
#include "oasm_lib/list/get.h"
#include "oasm_lib/mmr/leaf_index_to_mt_index_and_peak_index.h"

namespace oasm_lib::mmr {

using data_type::DataType;

MmrVerifyFromSecretInLeafIndexOnStack::MmrVerifyFromSecretInLeafIndexOnStack()
    : DeclaredSnippet(
          {.entrypoint = "oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack",
           .inputs = {{DataType::Tuple({DataType::List(DataType::Digest()), DataType::Digest(),
                                        DataType::U64(), DataType::U64()}),
                       "peaks_leaf_count_leaf_index_and_leaf"}},
           .outputs = {}}) {}

std::vector<LabelledInstruction> MmrVerifyFromSecretInLeafIndexOnStack::code(
    Library& library) const {
  const std::string entry = entrypoint();
  const std::string auth_path_loop = assembly::fill("{}_auth_path_loop", entry);
  const std::string leaf_index_to_mt_index = library.import(MmrLeafIndexToMtIndexAndPeakIndex());
  const std::string merkle_step = library.import(hashing::MerkleStepU64Index());
  const std::string get_peak = library.import(list::Get(DataType::Digest()));
  const std::vector<LabelledInstruction> u64_eq = data_type::compare_elem_of_stack_size(2);

  // Top last: *peaks, peak_index, mt_index (u64), digest. Steps up while mt_index ≠ 1.
  const std::vector<LabelledInstruction> loop =
      assembly::code("{}:  dup  6  dup  6  push  0  push  1 {}  skiz  return  call {}  recurse ",
                     auth_path_loop, u64_eq, merkle_step);

  // The first place sinks the peak index below tree index and digest; the other two move both
  // index limbs under the digest, keeping their order. The second dup 8 reaches the peak index
  // because the first copy shifted the stack by one. assert_vector drops one digest, leaving 5 + 2
  // + 1 + 1 = 9 words to pop.
  return assembly::code(
      "{}:  call {}  place  7  place  6  place  6  call {}  dup  8  dup  8  call {}  "
      "assert_vector  error_id  10  pop  5  pop  4  return {} ",
      entry, leaf_index_to_mt_index, auth_path_loop, get_peak, loop);
}

}  // namespace oasm_lib::mmr
