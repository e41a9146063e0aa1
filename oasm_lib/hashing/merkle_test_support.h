// Test support for the Merkle and MMR snippets: seeded digests, host-side authentication paths
// and mountain ranges, stack words, with the isolated-run readers of results and error ids.
// Test-only; thread-compatible.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::hashing::test_support {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using traits::basic_snippet::failed_assertion_id;
using traits::basic_snippet::outputs;

[[nodiscard]] inline Digest random_digest(std::mt19937_64& rng) {
  Digest d;
  for (BFieldElement& w : d.values) w = BFieldElement(rng());
  return d;
}

[[nodiscard]] inline std::vector<Digest> random_digests(std::mt19937_64& rng, size_t n) {
  std::vector<Digest> digests(n);
  for (Digest& d : digests) d = random_digest(rng);
  return digests;
}

// The root reached from `leaf` at node index `node` (a leaf of a tree of height path.size())
// through `path`, leaf level first: the host's fold of the Merkle-node hash.
[[nodiscard]] inline Digest fold_path(Digest leaf, uint64_t node, std::span<const Digest> path) {
  for (const Digest& sibling : path) {
    leaf = (node & 1) == 0 ? Tip5::hash_pair(leaf, sibling) : Tip5::hash_pair(sibling, leaf);
    node >>= 1;
  }
  return leaf;
}

// Appends a digest with its word 0 on top of the stack.
inline void push_digest(std::vector<BFieldElement>& stack, const Digest& d) {
  traits::basic_snippet::push_encodable(stack, d);
}

// Appends a u64 as two limbs, the high limb deeper.
inline void push_u64(std::vector<BFieldElement>& stack, uint64_t x) {
  stack.push_back(BFieldElement(x >> 32));
  stack.push_back(BFieldElement(x & 0xffffffff));
}

// A Merkle mountain range of `leafs`, built with one host Merkle tree per peak, the tallest
// (lowest leaf indices) first.
class HostMmr {
 public:
  using MerkleTree = lumera::util_types::merkle_tree::MerkleTree;
  using MmrAccumulator = lumera::util_types::mmr::MmrAccumulator;
  using MmrMembershipProof = lumera::util_types::mmr::MmrMembershipProof;

  explicit HostMmr(std::vector<Digest> leafs) : leafs_(std::move(leafs)) {
    const uint64_t n = leafs_.size();
    size_t first_leaf = 0;
    for (int k = 63; k >= 0; --k) {
      if ((n >> k & 1) == 0) continue;
      const std::span<const Digest> peak_leafs(leafs_.data() + first_leaf, size_t{1} << k);
      auto tree = MerkleTree::sequential_new(peak_leafs);
      EXPECT_TRUE(tree.has_value());
      trees_.push_back({first_leaf, std::move(*tree)});
      first_leaf += peak_leafs.size();
    }
  }

  [[nodiscard]] MmrAccumulator accumulator() const {
    MmrAccumulator mmra{leafs_.size(), {}};
    for (const Peak& p : trees_) mmra.peaks.push_back(p.tree.root());
    return mmra;
  }

  // The authentication path of a leaf within its peak, leaf level first.
  [[nodiscard]] MmrMembershipProof prove(size_t leaf_index) const {
    for (const Peak& p : trees_) {
      if (leaf_index - p.first_leaf < p.tree.num_leafs()) {
        const size_t local[] = {leaf_index - p.first_leaf};
        return {*p.tree.authentication_structure(local)};
      }
    }
    ADD_FAILURE() << "no leaf " << leaf_index;
    return {};
  }

  [[nodiscard]] const std::vector<Digest>& leafs() const { return leafs_; }

 private:
  struct Peak {
    size_t first_leaf;
    MerkleTree tree;
  };
  std::vector<Digest> leafs_;
  std::vector<Peak> trees_;
};

}  // namespace oasm_lib::hashing::test_support
