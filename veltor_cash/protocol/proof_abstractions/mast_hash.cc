/*
 * Hashes a record's field encodings into a Merkle tree and opens single leaves of it, rebuilding
 * the tree for each opening.
 */
#include "veltor_cash/protocol/proof_abstractions/mast_hash.h"

#include <bit>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::proof_abstractions::mast_hash {

MerkleTree merkle_tree(std::span<const std::vector<BFieldElement>> sequences) {
  LUMERA_CHECK(!sequences.empty(), "a MAST needs at least one leaf");
  // The padding keeps the leaf count a power of two: 5 sequences give 8 leaves, the last 3 staying
  // default digests.
  std::vector<Digest> leafs(std::bit_ceil(sequences.size()));
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    leafs[i] = lumera::tip5::Tip5::hash_varlen(sequences[i]);
  }
  auto tree = MerkleTree::sequential_new(leafs);
  LUMERA_CHECK(tree.has_value(), "a MAST of a few leaves always builds");
  return std::move(*tree);
}

std::vector<Digest> mast_path(std::span<const std::vector<BFieldElement>> sequences,
                              std::size_t leaf_index) {
  // Checked against the sequences, not the padded leaves: with 5 sequences, index 6 panics
  // although the tree has that leaf.
  LUMERA_CHECK(leaf_index < sequences.size(), "MAST leaf index out of range");
  const std::size_t indices[] = {leaf_index};
  auto path = merkle_tree(sequences).authentication_structure(indices);
  LUMERA_CHECK(path.has_value(), "a MAST leaf always opens");
  return std::move(*path);
}

}  // namespace veltor_cash::protocol::proof_abstractions::mast_hash
