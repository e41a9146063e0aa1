/*
 * Checks the Merkle tree against independent definitions: node values against a recursive hash of
 * the leaves, the parallel builders against the sequential one, and authentication structures
 * against hand-worked lists and a set-based model. Leaves come from seeded generators, so a
 * failure repeats with the same data. Tests that set the parallelisation cut-off do so through a
 * per-thread config cell or an environment variable, and put the old value back afterwards. The
 * rest covers rejected sizes, copying and the error texts.
 */
#include "lumera/util_types/merkle_tree/merkle_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"

namespace lumera::util_types::merkle_tree {
namespace {

using math::BFieldElement;
using tip5::Tip5;
using Kind = MerkleTreeError::Kind;

// The same n and seed give the same leaves on each call, which lets a test build one tree several
// ways or name a failing case by its size. n = 0 gives an empty list.
std::vector<Digest> random_leafs(std::size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Digest> leafs(n);
  for (Digest& d : leafs) {
    for (BFieldElement& e : d.values) e = math::sample_bfield_element(rng);
  }
  return leafs;
}

// The root by its recursive definition: a leaf alone, else the hash of the two halves' roots.
Digest recursive_root(std::span<const Digest> leafs) {
  // The recursion needs at least one leaf: half of an empty span is empty again, so this case
  // would not be reached.
  if (leafs.size() == 1) return leafs[0];
  const std::size_t half = leafs.size() / 2;
  return Tip5::hash_pair(recursive_root(leafs.first(half)), recursive_root(leafs.subspan(half)));
}

// Compares all 2n digests, the unused node 0 included, so a builder that leaves node 0 unwritten
// is caught as well.
bool same_nodes(const MerkleTree& a, const MerkleTree& b) {
  return std::ranges::equal(a.nodes(), b.nodes());
}

TEST(MerkleTree, RejectsBadLeafCounts) {
  struct Case {
    std::size_t num_leafs;
    Kind kind;
  };
  const Case kCases[] = {{0, Kind::kTooFewLeafs},
                         {3, Kind::kIncorrectNumberOfLeafs},
                         {6, Kind::kIncorrectNumberOfLeafs},
                         {1000, Kind::kIncorrectNumberOfLeafs}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.num_leafs);
    const std::vector<Digest> leafs = random_leafs(c.num_leafs, 1);
    EXPECT_EQ(MerkleTree::sequential_new(leafs).error(), MerkleTreeError{c.kind});
    EXPECT_EQ(MerkleTree::par_new(leafs).error(), MerkleTreeError{c.kind});
    // Shows that the count is rejected before the callback runs; a caller's expensive leaf writer
    // must not start for a tree that cannot be built.
    bool written = false;
    EXPECT_EQ(MerkleTree::par_new_in_place(c.num_leafs, [&](std::span<Digest>) { written = true; })
                  .error(),
              MerkleTreeError{c.kind});
    EXPECT_FALSE(written);
  }
}

TEST(MerkleTree, EveryNodeIsTheRootOfItsLeaves) {
  for (std::size_t n = 1; n <= 64; n *= 2) {
    SCOPED_TRACE(n);
    const std::vector<Digest> leafs = random_leafs(n, n);
    const auto tree = MerkleTree::sequential_new(leafs);
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->nodes().size(), 2 * n);
    EXPECT_EQ(tree->num_leafs(), n);
    EXPECT_EQ(tree->nodes()[0], Digest{});
    EXPECT_EQ(tree->root(), recursive_root(leafs));  // for n = 1, the leaf itself
    // Node k at depth d (2^d <= k < 2^(d+1)) covers n / 2^d leaves starting at (k - 2^d) n / 2^d.
    for (std::size_t k = 1; k < 2 * n; ++k) {
      // For n = 8 and k = 5, depth_start is 4 and span is 2, so the node covers the two leaves
      // from (5 - 4) * 2 = 2, that is leaves 2 and 3.
      const std::size_t depth_start = std::bit_floor(k);
      const std::size_t span = n / depth_start;
      EXPECT_EQ(tree->nodes()[k],
                recursive_root(std::span(leafs).subspan((k - depth_start) * span, span)))
          << "node " << k;
    }
  }
}

TEST(MerkleTree, CopiesOwnTheirNodes) {
  const std::vector<Digest> leafs = random_leafs(16, 2);
  auto original = MerkleTree::sequential_new(leafs);
  ASSERT_TRUE(original.has_value());
  const MerkleTree copy = *original;
  EXPECT_TRUE(same_nodes(copy, *original));
  // Equal contents alone would also hold if both trees pointed at one allocation; different
  // addresses rule that out.
  EXPECT_NE(copy.nodes().data(), original->nodes().data());
  // The target starts with 8 nodes and receives 32, so the assignment has to replace the storage
  // and its size, not just overwrite digests in place.
  MerkleTree assigned = *MerkleTree::sequential_new(random_leafs(4, 3));
  assigned = copy;
  EXPECT_TRUE(same_nodes(assigned, *original));
  // From here on the original is moved from, so the result is compared with the earlier copy.
  const MerkleTree moved = std::move(*original);
  EXPECT_TRUE(same_nodes(moved, copy));
}

// par_new against sequential_new, node for node, for one pool size per instance.
class ParNewMatchesSequentialNew : public testing::TestWithParam<std::size_t> {};

TEST_P(ParNewMatchesSequentialNew, ForEverySizeAndCutoff) {
  const std::size_t threads = GetParam();
  for (int log2_size = 0; log2_size <= 16; ++log2_size) {
    const std::vector<Digest> leafs = random_leafs(std::size_t{1} << log2_size, log2_size);
    const auto expected = MerkleTree::sequential_new(leafs);
    ASSERT_TRUE(expected.has_value());
    // Layer widths are powers of two, so 7 falls between two of them and tests the comparison with
    // a cut-off that no layer equals.
    for (const uint64_t cutoff : {2, 7, 512}) {
      SCOPED_TRACE(testing::Message() << "log2_size=" << log2_size << " cutoff=" << cutoff);
      const auto tree = with_pool_threads(threads, [&] {
        // The cell belongs to the current thread. It is set inside the lambda so that it changes
        // on whichever thread runs par_new; setting it outside could leave that thread with
        // another cut-off.
        auto& cell = config::CONFIG.merkle_tree_parallelization_cutoff;
        const auto saved = cell;
        cell = MerkleTreeParallelizationCutoff{cutoff};
        auto result = MerkleTree::par_new(leafs);
        // The result is held in a variable so that the cell can be restored after the build and
        // before the return.
        cell = saved;
        return result;
      });
      ASSERT_TRUE(tree.has_value());
      ASSERT_TRUE(same_nodes(*tree, *expected));
      // The leaves written into the tree's own layer give the same tree.
      const auto in_place = with_pool_threads(threads, [&] {
        auto& cell = config::CONFIG.merkle_tree_parallelization_cutoff;
        const auto saved = cell;
        cell = MerkleTreeParallelizationCutoff{cutoff};
        auto result = MerkleTree::par_new_in_place(leafs.size(), [&](std::span<Digest> out) {
          // The callback sees just the leaf layer, n digests, and not the 2n nodes of the whole
          // array.
          EXPECT_EQ(out.size(), leafs.size());
          std::ranges::copy(leafs, out.begin());
        });
        cell = saved;
        return result;
      });
      ASSERT_TRUE(in_place.has_value());
      ASSERT_TRUE(same_nodes(*in_place, *expected));
    }
  }
}

// A single thread, a count that is not a power of two, and a larger pool: the split into subtrees
// must not affect the nodes.
INSTANTIATE_TEST_SUITE_P(PoolSizes, ParNewMatchesSequentialNew, testing::Values(1, 3, 8));

TEST(MerkleTree, ParNewInsidePoolWorkers) {
  // Each worker that runs par_new reads its own cut-off and hashes on the pool it runs in.
  const std::vector<Digest> leafs = random_leafs(1 << 10, 4);
  const auto expected = MerkleTree::sequential_new(leafs);
  ASSERT_TRUE(expected.has_value());
  // MerkleTree has no default constructor, so each slot starts as an empty optional. A build that
  // fails leaves its slot empty, and the loop at the end reports it.
  std::vector<std::optional<MerkleTree>> trees(16);
  with_pool_threads(4, [&] {
    // Each index writes its own slot, and the tasks otherwise share just the leaves, which they
    // read; no lock is needed.
    parallel_for(0, trees.size(), 1, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t i = lo; i < hi; ++i) {
        if (auto tree = MerkleTree::par_new(leafs)) trees[i] = std::move(*tree);
      }
    });
  });
  for (const auto& tree : trees) {
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE(same_nodes(*tree, *expected));
  }
}

TEST(MerkleTree, ParNewReadsTheCutoffOnItsThreadAfterValidLeafs) {
  const char* const kVar = config::kMerkleTreeParallelizationCutoffVariable;
  const char* const previous = std::getenv(kVar);
  // The value is copied before setenv runs, because changing the variable may invalidate the
  // pointer that getenv returned.
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  ASSERT_EQ(setenv(kVar, "16", 1), 0);

  // A new thread starts with an unset cell, whatever earlier tests did on this one. The steps must
  // keep their order: the first two check that the cell is still empty, and the successful par_new
  // that fills it comes last.
  std::thread([] {
    const auto& cell = config::CONFIG.merkle_tree_parallelization_cutoff;
    EXPECT_TRUE(MerkleTree::sequential_new(random_leafs(64, 5)).has_value());
    EXPECT_FALSE(cell.has_value()) << "sequential_new reads no cut-off";
    EXPECT_FALSE(MerkleTree::par_new(random_leafs(3, 5)).has_value());
    EXPECT_FALSE(cell.has_value()) << "a failed initialisation reads no cut-off";
    EXPECT_TRUE(MerkleTree::par_new(random_leafs(64, 5)).has_value());
    // A failed ASSERT returns from the lambda only, so the join and the restoring of the variable
    // below still happen.
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->value, 16u);
  }).join();

  // A variable that was absent is removed rather than set to an empty text, since the two states
  // differ for a reader of the environment.
  if (saved) {
    setenv(kVar, saved->c_str(), 1);
  } else {
    unsetenv(kVar);
  }
}

TEST(MerkleTree, AuthenticationStructureOfEightLeafs) {
  const auto tree = MerkleTree::sequential_new(random_leafs(8, 6));
  ASSERT_TRUE(tree.has_value());
  struct Case {
    std::vector<std::size_t> leaf_indices;
    std::vector<std::size_t> node_indices;
  };
  // Leaf i is node 8 + i. For leaf 0 the path is 8, 4, 2 and the siblings are 9, 5, 3. For leaves
  // 0 and 7 the paths are 8, 4, 2 and 15, 7, 3: the siblings 9, 14, 5 and 6 are needed, while 2
  // and 3 are both computable and drop out. That leaves 14, 9, 6, 5 in descending order.
  const Case kCases[] = {
      {{0}, {9, 5, 3}},
      {{3}, {10, 4, 3}},
      {{3, 3}, {10, 4, 3}},
      {{0, 1}, {5, 3}},
      {{0, 7}, {14, 9, 6, 5}},
      {{7, 0}, {14, 9, 6, 5}},
      {{2, 5}, {12, 11, 7, 4}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {{}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "leaf indices " << testing::PrintToString(c.leaf_indices));
    std::vector<Digest> expected;
    for (const std::size_t k : c.node_indices) expected.push_back(tree->nodes()[k]);
    const auto structure = tree->authentication_structure(c.leaf_indices);
    ASSERT_TRUE(structure.has_value()) << structure.error();
    EXPECT_EQ(*structure, expected);
  }

  // One bad index fails the whole list, wherever it stands. The largest size_t guards against
  // adding the leaf count before the range check: with 64 bits, that value plus 8 wraps round to
  // 7.
  const std::vector<std::size_t> kInvalid[] = {
      {8}, {0, 1, 8}, {2, 9, 3}, {std::numeric_limits<std::size_t>::max()}};
  for (const auto& leaf_indices : kInvalid) {
    SCOPED_TRACE(testing::PrintToString(leaf_indices));
    EXPECT_EQ(tree->authentication_structure(leaf_indices).error(),
              MerkleTreeError{Kind::kLeafIndexInvalid});
  }
}

// With one leaf, the leaf is node 1 and so the root itself; it has no sibling to supply, and index
// 1 is already out of range.
TEST(MerkleTree, AuthenticationStructureOfOneLeafIsEmpty) {
  const auto tree = MerkleTree::sequential_new(random_leafs(1, 7));
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(tree->authentication_structure(std::vector<std::size_t>{0}).value(),
            std::vector<Digest>{});
  EXPECT_EQ(tree->authentication_structure(std::vector<std::size_t>{1}).error(),
            MerkleTreeError{Kind::kLeafIndexInvalid});
}

// The set definition: nodes on the leaves' paths are computable, their siblings needed; the
// structure is needed minus computable in descending order.
std::vector<std::size_t> structure_by_sets(std::size_t n, const std::vector<std::size_t>& leafs) {
  std::set<std::size_t> computable;
  std::set<std::size_t> needed;
  for (const std::size_t i : leafs) {
    // Stops before the root, which has no sibling: 1 ^ 1 would add node 0, which is not part of
    // the tree. For n = 8 and leaf 3, k runs 11, 5, 2 and the siblings are 10, 4, 3.
    for (std::size_t k = i + n; k > 1; k /= 2) {
      computable.insert(k);
      needed.insert(k ^ 1);
    }
  }
  std::vector<std::size_t> result;
  // set_difference needs both inputs sorted by the comparator it is given, so the reversed ranges
  // and std::greater belong together; they also make the result descending.
  std::set_difference(needed.rbegin(), needed.rend(), computable.rbegin(), computable.rend(),
                      std::back_inserter(result), std::greater<>());
  return result;
}

TEST(MerkleTree, AuthenticationStructureMatchesTheSetDefinition) {
  constexpr std::size_t kNumLeafs = 64;
  const auto tree = MerkleTree::sequential_new(random_leafs(kNumLeafs, 8));
  ASSERT_TRUE(tree.has_value());
  std::mt19937_64 rng(9);
  for (int round = 0; round < 200; ++round) {
    // Gives 0 to 12 indices, so empty lists occur, and independent draws below 64 can repeat an
    // index.
    std::vector<std::size_t> leaf_indices(rng() % 13);
    for (std::size_t& i : leaf_indices) i = rng() % kNumLeafs;
    SCOPED_TRACE(testing::PrintToString(leaf_indices));
    std::vector<Digest> expected;
    for (const std::size_t k : structure_by_sets(kNumLeafs, leaf_indices)) {
      expected.push_back(tree->nodes()[k]);
    }
    EXPECT_EQ(tree->authentication_structure(leaf_indices).value(), expected);
  }
}

// A digest takes 40 bytes. 2^60 leaves need 2^61 nodes, whose count fits in 64 bits but whose 40 *
// 2^61 bytes do not. 2^57 leaves need 40 * 2^58 bytes, about 1.15 * 10^19: this fits in 64 bits
// but exceeds PTRDIFF_MAX, about 9.22 * 10^18.
TEST(MerkleTree, AbsurdSizesAreTreeTooHigh) {
  const MerkleTreeError kTooHigh{Kind::kTreeTooHigh};
  EXPECT_EQ(NodeArray::allocate(std::numeric_limits<std::size_t>::max()).error(), kTooHigh);
  EXPECT_EQ(NodeArray::allocate(std::size_t{1} << 63).error(), kTooHigh);  // 2n overflows
  EXPECT_EQ(NodeArray::allocate(std::size_t{1} << 60).error(), kTooHigh);  // the bytes overflow
  EXPECT_EQ(NodeArray::allocate(std::size_t{1} << 57).error(), kTooHigh);  // above PTRDIFF_MAX
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a predefined macro, Clang through __has_feature. The latter is
// tested in a nested #if because a compiler without it could not parse the call.
#define LUMERA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMERA_ASAN 1
#endif
#endif

// Here the arithmetic succeeds, as 2^43 nodes of 40 bytes stay far below PTRDIFF_MAX, so the error
// has to come from the refused allocation itself.
TEST(MerkleTree, UnobtainableMemoryIsTreeTooHigh) {
#if defined(LUMERA_ASAN)
  GTEST_SKIP() << "the address sanitizer stops the process on an allocation it cannot serve";
#else
  // 320 TiB: more than a 47-bit address space holds, so the allocation itself fails.
  EXPECT_EQ(NodeArray::allocate(std::size_t{1} << 42).error(), MerkleTreeError{Kind::kTreeTooHigh});
#endif
}

// Covers each error kind. The kinds listed without a node index keep the default 0, which must not
// show up in either text.
TEST(MerkleTreeError, Texts) {
  struct Case {
    MerkleTreeError error;
    const char* debug;
    const char* display;
  };
  const Case kCases[] = {
      {{Kind::kLeafIndexInvalid},
       "LeafIndexInvalid",
       "All leaf indices must be valid, i.e., less than the number of leafs."},
      {{Kind::kAuthenticationStructureLengthMismatch},
       "AuthenticationStructureLengthMismatch",
       "The length of the supplied authentication structure must match the expected length."},
      {{Kind::kRepeatedLeafDigestMismatch},
       "RepeatedLeafDigestMismatch",
       "Leaf digests of repeated indices must be identical."},
      {{Kind::kSpuriousNodeIndex, 5},
       "SpuriousNodeIndex(5)",
       "The partial tree must be minimal. Node 5 was supplied but can be computed."},
      {{Kind::kMissingNodeIndex, 12},
       "MissingNodeIndex(12)",
       "The partial tree must contain all necessary information. Node 12 is missing."},
      {{Kind::kRootNotFound},
       "RootNotFound",
       "Could not compute the root. Maybe no leaf indices were supplied?"},
      {{Kind::kTooFewLeafs}, "TooFewLeafs", "Too few leafs to build a Merkle tree."},
      {{Kind::kIncorrectNumberOfLeafs},
       "IncorrectNumberOfLeafs",
       "The number of leafs must be a power of two."},
      {{Kind::kTreeTooHigh}, "TreeTooHigh", "Tree height implies a tree that does not fit in RAM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.error.debug_string(), c.debug);
    EXPECT_EQ(c.error.to_string(), c.display);
    // Formatting with fmt gives the user-facing text, whereas streaming the error gives the debug
    // text.
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
}

}  // namespace
}  // namespace lumera::util_types::merkle_tree
