// Checks a Merkle opening: revealed leaves, their authentication structure and a root.
// Test code: derived from the tree's definition (node 1 the root, leaf i node n + i, node k
// the hash of nodes 2k and 2k + 1), independently of how the prover forms the structure.
#pragma once

#include <cstddef>
#include <span>

#include "lumera/tip5/digest.h"

namespace orvik_vm::testing::verifier {

using lumera::tip5::Digest;

// True when the leaves `leaf_digests`, at `leaf_indices` of a tree of `num_leafs` leaves (a
// power of two), together with `authentication_structure` (the sibling nodes that cannot be
// computed from the leaves, deepest and rightmost first, each once) hash up to `root`. False
// for an index out of range, counts that do not match, a repeated index with two different
// leaves, or any digest that is not the one the root needs.
[[nodiscard]] bool verify_merkle_opening(const Digest& root, std::size_t num_leafs,
                                         std::span<const std::size_t> leaf_indices,
                                         std::span<const Digest> leaf_digests,
                                         std::span<const Digest> authentication_structure);

}  // namespace orvik_vm::testing::verifier
