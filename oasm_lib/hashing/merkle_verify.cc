#include "oasm_lib/hashing/merkle_verify.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::hashing {

using data_type::DataType;

MerkleVerify::MerkleVerify()
    : DeclaredSnippet({.entrypoint = "oasmlib_hashing_merkle_verify",
                       .inputs = {{DataType::Digest(), "root"},
                                  {DataType::U32(), "tree_height"},
                                  {DataType::U32(), "leaf_index"},
                                  {DataType::Digest(), "leaf"}},
                       .outputs = {},
                       .reviewer = traits::basic_snippet::kMerkleReviewer}) {}

std::vector<LabelledInstruction> MerkleVerify::code(Library& /*library*/) const {
  const std::string entry = entrypoint();
  const std::string tree_height_is_not_zero = assembly::fill("{}_tree_height_is_not_zero", entry);
  const std::string traverse_tree = assembly::fill("{}_traverse_tree", entry);

  // Stack on entry, top last: root, tree_height, leaf_index, leaf. The node index
  // 2^tree_height + leaf_index replaces leaf_index; the loop ends when `merkle_step` has
  // halved it down to the 1 placed beneath it.
  return assembly::code(
      "{}:  push  32  dup  7  lt  assert  error_id {}  dup  6  push  2  pow  dup  0  dup  7  "
      "lt  assert  error_id {}  pick  6  add  place  5  pick  6  skiz  call {}  pick  5  pop  1  "
      "assert_vector  error_id {}  pop  5  return {}:  push  1  place  6  call {}  pick  6  pop  "
      "1  return {}:  merkle_step  recurse_or_return ",
      entry, 0, 1, tree_height_is_not_zero, 2, tree_height_is_not_zero, traverse_tree,
      traverse_tree);
}

}  // namespace oasm_lib::hashing
