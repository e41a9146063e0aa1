// MastHash: a record hashed as a Merkle tree whose leaves are the hashes of its fields'
// encodings, so that one field can be opened against the root with its authentication path.
// A record implements it by giving its leaf encodings in leaf order:
//   std::span<const std::vector<BFieldElement>> mast_sequences() const;
// Pure functions; safe on any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"

namespace veltor_cash::protocol::proof_abstractions::mast_hash {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::merkle_tree::MerkleTree;

template <typename T>
concept MastHash = requires(const T& record) {
  { record.mast_sequences() } -> std::convertible_to<std::span<const std::vector<BFieldElement>>>;
};

// The tree over hash_varlen of each sequence, padded with zero digests to a power of two,
// built sequentially. REQUIRES: at least one sequence.
[[nodiscard]] MerkleTree merkle_tree(std::span<const std::vector<BFieldElement>> sequences);

// The authentication path of leaf `leaf_index` in that tree, from the leaf's sibling upward.
// Throws Panic for an index beyond the sequences.
[[nodiscard]] std::vector<Digest> mast_path(std::span<const std::vector<BFieldElement>> sequences,
                                            std::size_t leaf_index);

template <MastHash T>
[[nodiscard]] MerkleTree merkle_tree(const T& record) {
  return merkle_tree(record.mast_sequences());
}

template <MastHash T>
[[nodiscard]] Digest hash(const T& record) {
  return merkle_tree(record).root();
}

template <MastHash T>
[[nodiscard]] std::vector<Digest> mast_path(const T& record, std::size_t leaf_index) {
  return mast_path(record.mast_sequences(), leaf_index);
}

}  // namespace veltor_cash::protocol::proof_abstractions::mast_hash
