/*
 * Checks the leaf-index mapping against hand-worked values and against a host version that walks
 * the peaks one by one. Inputs go onto the stack as two u64 values, and the outputs are compared
 * word for word with the expected pair. Separate tests pin the listing and require the assertion
 * failure for indices outside the range.
 */
#include "oasm_lib/mmr/leaf_index_to_mt_index_and_peak_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::mmr {
namespace {

namespace test_support = hashing::test_support;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using test_support::BFieldElement;
using traits::basic_snippet::run_isolated;

// Nodes of a peak's tree are numbered from the root as 1, so the leaves of a tree of height k
// occupy 2^k to 2^(k+1) − 1.
struct Mapping {
  uint64_t mt_index;
  uint32_t peak_index;
};

// The slow path: walk the peaks from the tallest, each a perfect tree of 2^k leaves for set
// bit k of the leaf count.
Mapping host_mapping(uint64_t num_leafs, uint64_t leaf_index) {
  // Number of leaves under the peaks already passed. It never exceeds leaf_index, because a peak
  // is passed only when the leaf lies beyond it, so the subtraction below cannot wrap.
  uint64_t first_leaf = 0;
  uint32_t peak_index = 0;
  for (int k = 63; k >= 0; --k) {
    const uint64_t peak_leafs = uint64_t{1} << k;
    if ((num_leafs & peak_leafs) == 0) continue;
    // For 7 leaves and index 5, the peak of 4 is passed, then 5 − 4 = 1 is below 2, giving {2 + 1,
    // 1}.
    if (leaf_index - first_leaf < peak_leafs)
      return {peak_leafs + (leaf_index - first_leaf), peak_index};
    first_leaf += peak_leafs;
    ++peak_index;
  }
  // Reached only when leaf_index is at least num_leafs, since the peaks together cover exactly
  // num_leafs leaves.
  ADD_FAILURE() << "leaf index " << leaf_index << " not below " << num_leafs;
  return {};
}

tl::expected<VMState, VMError> map_leaf(uint64_t num_leafs, uint64_t leaf_index) {
  std::vector<BFieldElement> stack;
  // The leaf count goes deepest and the leaf index on top, the order in which the snippet declares
  // its inputs.
  test_support::push_u64(stack, num_leafs);
  test_support::push_u64(stack, leaf_index);
  return run_isolated(MmrLeafIndexToMtIndexAndPeakIndex(), stack);
}

void expect_mapping(uint64_t num_leafs, uint64_t leaf_index, Mapping expected) {
  SCOPED_TRACE(testing::Message() << "num_leafs=" << num_leafs << " leaf_index=" << leaf_index);
  auto state = map_leaf(num_leafs, leaf_index);
  ASSERT_TRUE(state.has_value()) << state.error().to_string();
  std::vector<BFieldElement> words;
  test_support::push_u64(words, expected.mt_index);
  // peak_index is a u32 and takes one stack word, while mt_index takes two.
  words.push_back(BFieldElement(expected.peak_index));
  EXPECT_EQ(test_support::outputs(*state), words);
}

TEST(MmrLeafIndexToMtIndexAndPeakIndex, Listing) {
  Library library;
  EXPECT_EQ(
      assembly::render(MmrLeafIndexToMtIndexAndPeakIndex().code(library)),
      "oasmlib_mmr_leaf_index_to_mt_index_and_peak_index: call "
      "oasmlib_arithmetic_u64_lt_preserve_args assert error_id 350 dup 3 dup 2 xor dup 3 dup 2 "
      "xor call oasmlib_arithmetic_u64_log_2_floor call oasmlib_arithmetic_u64_pow2 dup 1 dup "
      "1 call oasmlib_arithmetic_u64_decr dup 1 dup 1 pick 7 pick 7 call "
      "oasmlib_arithmetic_u64_and pick 5 pick 5 call oasmlib_arithmetic_u64_add place 5 place "
      "5 dup 3 dup 3 call oasmlib_arithmetic_u64_popcount place 4 call "
      "oasmlib_arithmetic_u64_and call oasmlib_arithmetic_u64_popcount push -1 mul add addi -1 "
      "return");
  // Seven distinct snippets are imported, though the listing contains nine calls.
  EXPECT_EQ(library.all_external_dependencies().size(), 7u);
  // Two u64 inputs take four words; a u64 and a u32 output take three.
  EXPECT_EQ(MmrLeafIndexToMtIndexAndPeakIndex().stack_diff(), -1);
  EXPECT_EQ(MmrLeafIndexToMtIndexAndPeakIndex().sign_offs().size(), 1u);
}

TEST(MmrLeafIndexToMtIndexAndPeakIndex, KnownMappings) {
  struct Case {
    uint64_t num_leafs, leaf_index;
    Mapping expected;
  };
  // With 2^32 + 1 leaves the first peak has height 32, so its node indices need the high limb.
  // Leaf 2^32 is alone in the second peak and is therefore that tree's root, node 1.
  const uint64_t two_32 = uint64_t{1} << 32;
  const Case kCases[] = {
      {7, 2, {6, 0}},
      {7, 5, {3, 1}},
      {7, 6, {1, 2}},
      {two_32 + 1, 0, {two_32, 0}},
      {two_32 + 1, two_32, {1, 1}},
      {1, 0, {1, 0}},
  };
  for (const Case& c : kCases) expect_mapping(c.num_leafs, c.leaf_index, c.expected);
}

// Against the slow path, for leaf counts with short and long runs of set bits, at the ends
// of every peak and at random positions.
TEST(MmrLeafIndexToMtIndexAndPeakIndex, AgreesWithPeakWalk) {
  // The fixed seed makes the random leaf count and positions the same on each run.
  std::mt19937_64 rng(350);
  for (const uint64_t num_leafs :
       {uint64_t{2}, uint64_t{13}, uint64_t{1} << 33, (uint64_t{1} << 40) + (uint64_t{1} << 31) + 1,
        ~uint64_t{0}, rng()}) {
    std::vector<uint64_t> leaf_indices = {0, num_leafs - 1, num_leafs / 2, rng() % num_leafs};
    uint64_t first_leaf = 0;
    for (int k = 63; k >= 0; --k) {
      if ((num_leafs >> k & 1) == 0) continue;
      // The list starts with four indices and grows by two per peak, so at most the five tallest
      // peaks are added; this bounds the work for the all-ones count with its 64 peaks.
      if (leaf_indices.size() > 12) break;
      // Adds the first and last leaf of the peak. For 13 leaves the pairs are 0 and 7, 8 and 11,
      // and 12 twice, as the last peak holds a single leaf.
      leaf_indices.push_back(first_leaf);
      first_leaf += uint64_t{1} << k;
      leaf_indices.push_back(first_leaf - 1);
    }
    for (const uint64_t l : leaf_indices) expect_mapping(num_leafs, l, host_mapping(num_leafs, l));
  }
}

TEST(MmrLeafIndexToMtIndexAndPeakIndex, RejectsALeafIndexNotBelowTheLeafCount) {
  struct Case {
    uint64_t num_leafs, leaf_index;
  };
  // Covers an empty range, where even index 0 is refused, indices equal to the count, and indices
  // beyond it. In the 2^32 pair both low limbs are 0, so the high limbs decide.
  const Case kCases[] = {
      {0, 0}, {1, 1}, {7, 7}, {7, 8}, {uint64_t{1} << 32, uint64_t{1} << 32}, {5, ~uint64_t{0}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "num_leafs=" << c.num_leafs << " leaf_index=" << c.leaf_index);
    auto state = map_leaf(c.num_leafs, c.leaf_index);
    ASSERT_FALSE(state.has_value());
    // The id shows that the range assertion stopped the run, not a failure in a later step.
    EXPECT_EQ(test_support::failed_assertion_id(state.error()), std::optional<__int128>(350))
        << state.error().to_string();
  }
}

}  // namespace
}  // namespace oasm_lib::mmr
