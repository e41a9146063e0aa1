/*
 * Checks verify_merkle_opening against MerkleTree, which supplies the root and the authentication
 * structure for random leaves. The first test takes openings of several shapes, expects the honest
 * one to pass and then alters one argument at a time, leaving the others as they were. The second
 * keeps a well-formed tree and passes arguments that are refused before or while the leaves are
 * read in.
 */
#include "orvik_vm/testing/verifier/merkle_opening.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"

namespace orvik_vm::testing::verifier {
namespace {

using lumera::math::BFieldElement;
using lumera::util_types::merkle_tree::MerkleTree;

std::vector<Digest> random_leaves(std::size_t n, std::mt19937_64& rng) {
  std::vector<Digest> leaves(n);
  for (auto& leaf : leaves) {
    for (auto& e : leaf.values) e = BFieldElement(rng() % BFieldElement::kP);
  }
  return leaves;
}

// Openings made by the tree pass; any change to a leaf, an index, the structure or the root
// fails.
TEST(MerkleOpening, TheTreesOpeningsPassAndEveryChangeFails) {
  std::mt19937_64 rng(7);
  struct Case {
    std::size_t num_leafs;
    std::vector<std::size_t> indices;
  };
  const std::vector<Case> cases = {
      {1, {0}},
      {2, {1}},
      {8, {0, 7}},
      {8, {3, 3, 2}},           // a repeat and a sibling pair
      {64, {5, 40, 5, 63, 0}},  // repeats out of order
      {1024, {}},               // filled below with 80 random indices
  };
  for (Case c : cases) {
    if (c.indices.empty()) {
      for (int i = 0; i < 80; ++i) c.indices.push_back(rng() % c.num_leafs);
    }
    SCOPED_TRACE(c.num_leafs);
    const auto leaves = random_leaves(c.num_leafs, rng);
    const auto tree = MerkleTree::sequential_new(leaves);
    ASSERT_TRUE(tree.has_value());
    // For {3, 3, 2} of 8 leaves the revealed nodes are 11 and 10, a sibling pair, so the structure
    // holds only nodes 4 and 3, in that order.
    const auto auth = tree->authentication_structure(c.indices);
    ASSERT_TRUE(auth.has_value());
    std::vector<Digest> revealed;
    for (const std::size_t i : c.indices) revealed.push_back(leaves[i]);
    EXPECT_TRUE(verify_merkle_opening(tree->root(), c.num_leafs, c.indices, revealed, *auth));

    auto changed_leaf = revealed;
    // In the random case the last index may repeat an earlier one; the changed leaf then clashes
    // with the first copy instead of leading to a wrong root.
    changed_leaf.back().values[4] += BFieldElement::one();
    EXPECT_FALSE(verify_merkle_opening(tree->root(), c.num_leafs, c.indices, changed_leaf, *auth));
    Digest other_root = tree->root();
    other_root.values[0] += BFieldElement::one();
    EXPECT_FALSE(verify_merkle_opening(other_root, c.num_leafs, c.indices, revealed, *auth));
    auto moved = c.indices;
    moved.front() = (moved.front() + 1) % c.num_leafs;
    // With one leaf the move wraps from 0 back to 0, so the opening would be unchanged and still
    // pass.
    if (c.num_leafs > 1) {
      EXPECT_FALSE(verify_merkle_opening(tree->root(), c.num_leafs, moved, revealed, *auth));
    }
    // Empty for the one-leaf tree, whose leaf is itself the root (node 1).
    if (!auth->empty()) {
      auto changed_auth = *auth;
      changed_auth.front().values[2] += BFieldElement::one();
      EXPECT_FALSE(
          verify_merkle_opening(tree->root(), c.num_leafs, c.indices, revealed, changed_auth));
      auto short_auth = *auth;
      short_auth.pop_back();
      EXPECT_FALSE(
          verify_merkle_opening(tree->root(), c.num_leafs, c.indices, revealed, short_auth));
    }
    auto long_auth = *auth;
    // One digest too many is refused by count alone, so its value does not matter.
    long_auth.push_back(Digest{});
    EXPECT_FALSE(verify_merkle_opening(tree->root(), c.num_leafs, c.indices, revealed, long_auth));
  }
}

TEST(MerkleOpening, MalformedOpeningsFail) {
  std::mt19937_64 rng(8);
  const auto leaves = random_leaves(16, rng);
  const auto tree = MerkleTree::sequential_new(leaves);
  ASSERT_TRUE(tree.has_value());
  const std::vector<std::size_t> indices = {3, 3};
  const auto auth = tree->authentication_structure(indices);
  ASSERT_TRUE(auth.has_value());
  // The same index revealed with two different leaves.
  EXPECT_FALSE(verify_merkle_opening(tree->root(), 16, indices, {{leaves[3], leaves[4]}}, *auth));
  // An index outside the tree, a leaf count that is not a power of two, counts that differ.
  const std::vector<std::size_t> outside = {16};
  // 16 is the first index past the end; it is refused before the empty structure is looked at.
  EXPECT_FALSE(verify_merkle_opening(tree->root(), 16, outside, {{leaves[0]}}, {}));
  EXPECT_FALSE(verify_merkle_opening(tree->root(), 12, indices, {{leaves[3], leaves[3]}}, *auth));
  // The two lengths are compared before any leaf is read.
  EXPECT_FALSE(verify_merkle_opening(tree->root(), 16, indices, {{leaves[3]}}, *auth));
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
