/*
 * Runs the generated membership check in the VM against peaks and paths computed on the host. The
 * helper verify writes the peaks list into memory, lays out the stack, hands over the secret
 * digests and returns the final state or the VM error. The tests compare the exact instruction
 * listing, accept proofs from small ranges and from a synthetic peak of height 33, and expect a
 * particular failure for each altered input. Digests come from seeded generators, so the runs are
 * repeatable.
 */
#include "oasm_lib/mmr/verify_from_secret_in_leaf_index_on_stack.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_isa/instruction/instruction.h"

namespace oasm_lib::mmr {
namespace {

namespace test_support = hashing::test_support;
using lumera::util_types::merkle_tree::MerkleTree;
using lumera::util_types::mmr::MmrAccumulator;
using lumera::util_types::mmr::MmrMembershipProof;
using orvik_isa::instruction::InstructionError;
using orvik_vm::vm::NonDeterminism;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using test_support::BFieldElement;
using test_support::Digest;
using test_support::HostMmr;
using traits::basic_snippet::run_isolated;

const BFieldElement kPeaksAddress(uint64_t{1} << 32);

// Builds the initial machine state and runs the snippet once. The push order, pointer, leaf, leaf
// count, leaf index, must match the snippet's input order, which leaves the leaf index on top. No
// consistency between the arguments is checked here, so the rejecting tests can pass mismatched
// ones.
tl::expected<VMState, VMError> verify(const std::vector<Digest>& peaks, const Digest& leaf,
                                      uint64_t leaf_count, uint64_t leaf_index,
                                      std::vector<Digest> secret_digests) {
  NonDeterminism nd;
  const std::vector<BFieldElement> list = lumera::math::encode(peaks);
  // The encoded list occupies consecutive cells from the base address, matching the pointer pushed
  // below as the first stack word.
  for (size_t i = 0; i < list.size(); ++i) nd.ram[kPeaksAddress + BFieldElement(i)] = list[i];
  nd.digests = std::move(secret_digests);
  std::vector<BFieldElement> stack = {kPeaksAddress};
  test_support::push_digest(stack, leaf);
  test_support::push_u64(stack, leaf_count);
  test_support::push_u64(stack, leaf_index);
  return run_isolated(MmrVerifyFromSecretInLeafIndexOnStack(), stack, {}, std::move(nd));
}

TEST(MmrVerifyFromSecretInLeafIndexOnStack, Listing) {
  Library library;
  EXPECT_EQ(assembly::render(MmrVerifyFromSecretInLeafIndexOnStack().code(library)),
            "oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack: call "
            "oasmlib_mmr_leaf_index_to_mt_index_and_peak_index place 7 place 6 place 6 call "
            "oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack_auth_path_loop dup 8 dup 8 "
            "call oasmlib_list_get_element___digest assert_vector error_id 10 pop 5 pop 4 "
            "return oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack_auth_path_loop: dup 6 "
            "dup 6 push 0 push 1 swap 3 eq swap 2 eq mul skiz return call "
            "oasmlib_hashing_merkle_step_u64_index recurse");
  // The three imports, their own dependencies (seven u64 snippets and the list length).
  EXPECT_EQ(library.all_external_dependencies().size(), 11u);
  // The inputs take 1 word for the pointer, 5 for the digest and 2 + 2 for the two u64 values, and
  // nothing is returned, hence -10.
  EXPECT_EQ(MmrVerifyFromSecretInLeafIndexOnStack().stack_diff(), -10);
  EXPECT_TRUE(MmrVerifyFromSecretInLeafIndexOnStack().sign_offs().empty());
}

// Every leaf of host ranges of several sizes, with the host's membership proof and one extra
// digest behind it: the check passes, leaves nothing and takes exactly the proof's digests.
TEST(MmrVerifyFromSecretInLeafIndexOnStack, AcceptsHostProofsAndConsumesExactlyThem) {
  std::mt19937_64 rng(4110);
  const Digest sentinel = test_support::random_digest(rng);
  // The sizes cover a single peak (1, 2, 16) as well as several peaks of different heights, such
  // as 7 = 4 + 2 + 1 and 13 = 8 + 4 + 1.
  for (const size_t leaf_count : {1, 2, 3, 5, 7, 13, 16}) {
    const HostMmr mmr(test_support::random_digests(rng, leaf_count));
    const MmrAccumulator mmra = mmr.accumulator();
    for (size_t leaf_index = 0; leaf_index < leaf_count; ++leaf_index) {
      SCOPED_TRACE(testing::Message()
                   << "leaf_count=" << leaf_count << " leaf_index=" << leaf_index);
      std::vector<Digest> secret = mmr.prove(leaf_index).authentication_path;
      secret.push_back(sentinel);
      auto state = verify(mmra.peaks, mmr.leafs()[leaf_index], leaf_count, leaf_index, secret);
      ASSERT_TRUE(state.has_value()) << state.error().to_string();
      EXPECT_TRUE(test_support::outputs(*state).empty());
      // A short read would leave more than one digest and an extra read would take the sentinel,
      // so one remaining digest equal to the sentinel pins the number consumed. The size is
      // asserted first because front() needs a non-empty container.
      ASSERT_EQ(state->secret_digests.size(), 1u);
      EXPECT_EQ(state->secret_digests.front(), sentinel);
    }
  }
}

// A peak of height 33: node indices above 2^32 go through the u64 step. The leaf count
// 2^33 + 1 also has a one-leaf peak, which needs no digest.
TEST(MmrVerifyFromSecretInLeafIndexOnStack, AcceptsLeavesOfAPeakOfHeight33) {
  std::mt19937_64 rng(33);
  const uint64_t two_33 = uint64_t{1} << 33;
  const uint64_t leaf_count = two_33 + 1;
  const Digest lone_leaf = test_support::random_digest(rng);
  // These are the first leaf, one whose own index exceeds 2^32, and the last leaf under the large
  // peak.
  for (const uint64_t leaf_index : {uint64_t{0}, uint64_t{6543210987}, two_33 - 1}) {
    SCOPED_TRACE(testing::Message() << "leaf_index=" << leaf_index);
    const Digest leaf = test_support::random_digest(rng);
    const std::vector<Digest> path = test_support::random_digests(rng, 33);
    // No tree of 2^33 leaves is built: the peak is computed from a random leaf and a random path.
    // Within the peak's tree the leaf sits at node 2^33 + leaf_index, so 33 halvings bring the
    // index to 1, one for each digest of the path.
    const std::vector<Digest> peaks = {test_support::fold_path(leaf, two_33 + leaf_index, path),
                                       lone_leaf};
    auto state = verify(peaks, leaf, leaf_count, leaf_index, path);
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    EXPECT_TRUE(state->secret_digests.empty());

    // Leaf 2^33 is the first one past the large peak, so its tree index is already 1 and the loop
    // returns before any step. The leaf itself is then compared with the second peak.
    auto lone = verify(peaks, lone_leaf, leaf_count, two_33, {});
    ASSERT_TRUE(lone.has_value()) << lone.error().to_string();
  }
}

TEST(MmrVerifyFromSecretInLeafIndexOnStack, RejectsChangedDigestsAndIndices) {
  std::mt19937_64 rng(10);
  const HostMmr mmr(test_support::random_digests(rng, 7));
  const std::vector<Digest> peaks = mmr.accumulator().peaks;
  const size_t kLeaf = 5;  // in the peak of height 1
  const std::vector<Digest> path = mmr.prove(kLeaf).authentication_path;
  const Digest leaf = mmr.leafs()[kLeaf];
  // The cases below use path[0], and the expected failures rely on the walk taking exactly one
  // step.
  ASSERT_EQ(path.size(), 1u);

  // Takes the digest by value, so the original stays intact for the other cases; adding 1 to a
  // field element gives a different element.
  auto changed = [](Digest d, size_t word) {
    d.values[word] = d.values[word] + BFieldElement(1);
    return d;
  };
  std::vector<Digest> bad_peaks = peaks;
  bad_peaks[1] = changed(bad_peaks[1], 3);

  struct Case {
    const char* what;
    std::vector<Digest> peaks;
    Digest leaf;
    uint64_t leaf_count, leaf_index;
    std::vector<Digest> secret;
    std::optional<__int128> error_id;  // absent: the VM ran out of secret digests
  };
  // Seven leaves give peaks over 4, 2 and 1 leaves, so leaf 5 has tree index 2 + 1 = 3 and peak
  // index 1. Index 4 gives tree index 2, which swaps the two children in the hash. Index 6 selects
  // the one-leaf peak, takes no step and compares the leaf directly with peaks[2]. With only
  // peaks[0] in the list, the walk still succeeds and the load of peak 1 fails.
  const Case kCases[] = {
      {"changed sibling", peaks, leaf, 7, kLeaf, {changed(path[0], 0)}, 10},
      {"changed leaf", peaks, changed(leaf, 4), 7, kLeaf, path, 10},
      {"changed stored peak", bad_peaks, leaf, 7, kLeaf, path, 10},
      {"the sibling's leaf index", peaks, leaf, 7, kLeaf ^ 1, path, 10},
      {"a leaf of another peak", peaks, leaf, 7, 6, {}, 10},
      {"leaf index equal to the leaf count", peaks, leaf, 7, 7, path, 350},
      {"leaf index above the leaf count", peaks, leaf, 5, 6, path, 350},
      {"peaks list shorter than the leaf count says", {peaks[0]}, leaf, 7, kLeaf, path, 380},
      {"no secret digest", peaks, leaf, 7, kLeaf, {}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto state = verify(c.peaks, c.leaf, c.leaf_count, c.leaf_index, c.secret);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(test_support::failed_assertion_id(state.error()), c.error_id)
        << state.error().to_string();
    // Running out of secret digests is an instruction error rather than a failed assertion, so
    // there is no id and the error's kind is checked instead.
    if (!c.error_id) {
      EXPECT_TRUE(state.error().source.holds<InstructionError::EmptySecretDigestInput>());
    }
  }
}

}  // namespace
}  // namespace oasm_lib::mmr
