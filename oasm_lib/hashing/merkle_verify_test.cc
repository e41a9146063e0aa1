/*
 * Runs the generated Merkle check in the VM and compares its outcome with Merkle computations done
 * on the host. The `verify` helper lays the arguments on the stack, supplies the siblings as
 * secret digests and returns either the final VM state or the error. Accepting tests then look at
 * which digests were left unread, rejecting tests at the kind of error and its assertion id. Two
 * further tests examine the generated code itself: its exact listing, and its independence from
 * the library and from earlier calls. The random generators have fixed seeds, so a failure
 * repeats.
 */
#include "oasm_lib/hashing/merkle_verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_step_u64_index.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_isa/instruction/instruction.h"

namespace oasm_lib::hashing {
namespace {

using lumera::util_types::merkle_tree::MerkleTree;
using orvik_isa::instruction::InstructionError;
using orvik_vm::vm::NonDeterminism;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using test_support::BFieldElement;
using test_support::Digest;
using traits::basic_snippet::run_isolated;

// Pushes the arguments in the order of the snippet's signature, so the leaf ends up on top of the
// stack and the root deepest. Height and index are field elements rather than `uint32_t`, which
// lets a test pass values outside the u32 range.
tl::expected<VMState, VMError> verify(const Digest& root, BFieldElement tree_height,
                                      BFieldElement leaf_index, const Digest& leaf,
                                      std::vector<Digest> secret_digests) {
  std::vector<BFieldElement> stack;
  test_support::push_digest(stack, root);
  stack.push_back(tree_height);
  stack.push_back(leaf_index);
  test_support::push_digest(stack, leaf);
  NonDeterminism nd;
  nd.digests = std::move(secret_digests);
  return run_isolated(MerkleVerify(), stack, {}, std::move(nd));
}

// In the listing, `pick 6 add` turns the leaf index into the node index 2^h + l, and `skiz` skips
// the walk when the height is 0. Otherwise `push 1 place 6` puts a 1 under the node index, the
// value at which `recurse_or_return` ends the loop: for h = 3 and l = 5 the index goes 13, 6, 3,
// 1.
TEST(MerkleVerify, Listing) {
  Library library;
  EXPECT_EQ(
      assembly::render(MerkleVerify().code(library)),
      "oasmlib_hashing_merkle_verify: push 32 dup 7 lt assert error_id 0 dup 6 push 2 pow dup 0 "
      "dup 7 lt assert error_id 1 pick 6 add place 5 pick 6 skiz call "
      "oasmlib_hashing_merkle_verify_tree_height_is_not_zero pick 5 pop 1 assert_vector "
      "error_id 2 pop 5 return oasmlib_hashing_merkle_verify_tree_height_is_not_zero: push 1 "
      "place 6 call oasmlib_hashing_merkle_verify_traverse_tree pick 6 pop 1 return "
      "oasmlib_hashing_merkle_verify_traverse_tree: merkle_step recurse_or_return");
  // All arguments are consumed and nothing is returned: 5 (root) + 1 + 1 + 5 (leaf) = 12 words.
  EXPECT_EQ(MerkleVerify().stack_diff(), -12);
  EXPECT_EQ(MerkleVerify().sign_offs().size(), 1u);
}

// `used` already holds the body of MerkleVerify while `fresh` stays empty, so equal code from both
// shows that generation does not depend on what a library contains.
TEST(MerkleSnippets, CodeIsTheSameOnEveryCallAndLeavesTheLibraryAlone) {
  Library fresh;
  Library used;
  (void)used.import(MerkleVerify());
  const auto check = [&](const BasicSnippet& snippet) {
    SCOPED_TRACE(snippet.entrypoint());
    const std::vector<LabelledInstruction> first = snippet.code(fresh);
    EXPECT_EQ(snippet.code(used), first);
    EXPECT_EQ(snippet.code(fresh), first);
    // `fresh` is shared by both checks, so an import by either snippet would show up here.
    EXPECT_TRUE(fresh.all_external_dependencies().empty());
  };
  check(MerkleVerify());
  check(MerkleStepU64Index());
}

// Every leaf of host trees of heights 0 to 5, with the host's authentication path and one
// extra digest behind it: the check passes, leaves nothing on the stack and takes exactly the
// path's digests.
TEST(MerkleVerify, AcceptsHostPathsAndConsumesExactlyThem) {
  std::mt19937_64 rng(16);
  const Digest sentinel = test_support::random_digest(rng);
  // Height 0 is a tree of one leaf that is also the root, with an empty path.
  for (uint32_t height = 0; height <= 5; ++height) {
    const std::vector<Digest> leafs = test_support::random_digests(rng, size_t{1} << height);
    auto tree = MerkleTree::sequential_new(leafs);
    ASSERT_TRUE(tree.has_value());
    for (size_t leaf_index = 0; leaf_index < leafs.size(); ++leaf_index) {
      SCOPED_TRACE(testing::Message() << "height=" << height << " leaf_index=" << leaf_index);
      const size_t indices[] = {leaf_index};
      auto path = tree->authentication_structure(indices);
      ASSERT_TRUE(path.has_value());
      ASSERT_EQ(path->size(), height);
      std::vector<Digest> secret = *path;
      // The code should stop reading before this digest. Reading one too few would leave two
      // digests behind, reading one too many would leave none.
      secret.push_back(sentinel);

      auto state = verify(tree->root(), BFieldElement(height), BFieldElement(leaf_index),
                          leafs[leaf_index], secret);
      ASSERT_TRUE(state.has_value()) << state.error().to_string();
      EXPECT_TRUE(test_support::outputs(*state).empty());
      ASSERT_EQ(state->secret_digests.size(), 1u);
      EXPECT_EQ(state->secret_digests.front(), sentinel);
    }
  }
}

// The tallest tree: node index 2^32 − 1 for the last leaf of height 31.
TEST(MerkleVerify, AcceptsTheLastLeafOfATreeOfHeight31) {
  std::mt19937_64 rng(31);
  const uint64_t leaf_index = (uint64_t{1} << 31) - 1;
  // The two ends of the leaf row take opposite sides all the way up. Node 2^31 is a left child at
  // each of the 31 levels, while node 2^32 − 1, all ones in binary, is a right child at each.
  for (const uint64_t l : {uint64_t{0}, leaf_index}) {
    SCOPED_TRACE(testing::Message() << "leaf_index=" << l);
    const Digest leaf = test_support::random_digest(rng);
    const std::vector<Digest> path = test_support::random_digests(rng, 31);
    // No tree of 2^31 leaves is built. The siblings are random and the root is computed from them,
    // which is enough for a consistent path.
    const Digest root = test_support::fold_path(leaf, (uint64_t{1} << 31) + l, path);
    auto state = verify(root, BFieldElement(31), BFieldElement(l), leaf, path);
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    EXPECT_TRUE(state->secret_digests.empty());
  }
}

TEST(MerkleVerify, RejectsWrongHeightIndexOrDigest) {
  std::mt19937_64 rng(7);
  const std::vector<Digest> leafs = test_support::random_digests(rng, 8);
  auto tree = MerkleTree::sequential_new(leafs);
  ASSERT_TRUE(tree.has_value());
  const size_t kLeaf = 5;
  const size_t indices[] = {kLeaf};
  const std::vector<Digest> path = *tree->authentication_structure(indices);
  const Digest root = tree->root();
  const Digest leaf = leafs[kLeaf];

  // Takes the digest by value, so the original stays intact. Adding 1 in the field yields a
  // different word even at the top of the range, where it wraps to 0.
  auto changed = [](Digest d, size_t word) {
    d.values[word] = d.values[word] + BFieldElement(1);
    return d;
  };
  std::vector<Digest> bad_sibling = path;
  // Index 1 is the sibling one level above the leaves, since the path runs from the leaf level
  // upward.
  bad_sibling[1] = changed(bad_sibling[1], 2);

  struct Case {
    const char* what;
    uint64_t height;
    uint64_t leaf_index;
    Digest root, leaf;
    std::vector<Digest> secret;
    std::optional<__int128> error_id;  // absent: a VM error of another kind
  };
  // The order of the checks decides the expected id. With height 0 and leaf index 1 the leaf
  // equals the root, so the range check alone can fail. With height 2 and leaf index 1 the walk
  // goes 5, 2, 1 and takes the same sides as 13, 6, 3 in the real tree, so it ends with the digest
  // of node 3 instead of the root. The short path passes both range checks and runs dry at the
  // third step.
  const Case kCases[] = {
      {"height 32, checked first", 32, 0, root, leaf, {}, 0},
      {"height far above 32", 1000, 0, root, leaf, path, 0},
      {"leaf index 2^height", 3, 8, root, leaf, path, 1},
      {"height 0, leaf index 1", 0, 1, leaf, leaf, {}, 1},
      {"changed sibling", 3, kLeaf, root, leaf, bad_sibling, 2},
      {"changed leaf", 3, kLeaf, root, changed(leaf, 0), path, 2},
      {"changed root word 4", 3, kLeaf, changed(root, 4), leaf, path, 2},
      {"the sibling's leaf index", 3, kLeaf ^ 1, root, leaf, path, 2},
      {"height one too low", 2, kLeaf - 4, root, leaf, path, 2},
      {"height 0, leaf differs from root", 0, 0, root, leaf, {}, 2},
      {"path one digest short", 3, kLeaf, root, leaf, {path[0], path[1]}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto state =
        verify(c.root, BFieldElement(c.height), BFieldElement(c.leaf_index), c.leaf, c.secret);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(test_support::failed_assertion_id(state.error()), c.error_id)
        << state.error().to_string();
    // Running out of digests is an error of the instruction that reads them, not a failed
    // assertion, so there is no id to compare.
    if (!c.error_id) {
      EXPECT_TRUE(state.error().source.holds<InstructionError::EmptySecretDigestInput>());
    }
  }
}

// The node index is 2^0 + 0 = 1, already the root, so the walk is skipped and the supplied digest
// must still be there afterwards.
TEST(MerkleVerify, HeightZeroReadsNoDigestAndNeedsLeafEqualToRoot) {
  std::mt19937_64 rng(0);
  const Digest leaf = test_support::random_digest(rng);
  const Digest next = test_support::random_digest(rng);
  auto state = verify(leaf, BFieldElement(0), BFieldElement(0), leaf, {next});
  ASSERT_TRUE(state.has_value()) << state.error().to_string();
  ASSERT_EQ(state->secret_digests.size(), 1u);
  EXPECT_EQ(state->secret_digests.front(), next);
}

// `lt` accepts only u32 operands, so these values stop the VM inside the comparison, before the
// assertion behind it can report its id. The height 2^32 fails in the first comparison; height 3
// passes that one, and the index −1, which is p − 1, fails in the second.
TEST(MerkleVerify, NonU32HeightOrIndexFailsTheVmsU32Check) {
  const Digest d{};
  for (const auto& [height, leaf_index] :
       {std::pair{BFieldElement(uint64_t{1} << 32), BFieldElement(0)},
        std::pair{BFieldElement(3), BFieldElement::from_i32(-1)}}) {
    SCOPED_TRACE(testing::Message()
                 << "height=" << height.value() << " leaf_index=" << leaf_index.value());
    auto state = verify(d, height, leaf_index, d, {});
    ASSERT_FALSE(state.has_value());
    EXPECT_TRUE(state.error().source.holds<orvik_isa::instruction::OpStackError>())
        << state.error().to_string();
  }
}

}  // namespace
}  // namespace oasm_lib::hashing
