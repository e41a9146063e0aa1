#include "lumera/util_types/merkle_tree/merkle_tree.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "lumera/huge_pages.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"

namespace lumera::util_types::merkle_tree {

using tip5::Tip5;
using Kind = MerkleTreeError::Kind;

static_assert(std::is_trivially_copyable_v<Digest> && std::is_trivially_destructible_v<Digest>,
              "NodeArray copies digests as bytes and never destroys them");

std::string MerkleTreeError::to_string() const {
  switch (kind) {
    case Kind::kLeafIndexInvalid:
      return "All leaf indices must be valid, i.e., less than the number of leafs.";
    case Kind::kAuthenticationStructureLengthMismatch:
      return "The length of the supplied authentication structure must match the expected "
             "length.";
    case Kind::kRepeatedLeafDigestMismatch:
      return "Leaf digests of repeated indices must be identical.";
    case Kind::kSpuriousNodeIndex:
      return fmt::format(
          "The partial tree must be minimal. Node {} was supplied but can be computed.",
          node_index);
    case Kind::kMissingNodeIndex:
      return fmt::format(
          "The partial tree must contain all necessary information. Node {} is missing.",
          node_index);
    case Kind::kRootNotFound:
      return "Could not compute the root. Maybe no leaf indices were supplied?";
    case Kind::kTooFewLeafs: return "Too few leafs to build a Merkle tree.";
    case Kind::kIncorrectNumberOfLeafs: return "The number of leafs must be a power of two.";
    case Kind::kTreeTooHigh: return "Tree height implies a tree that does not fit in RAM";
  }
  return "unknown Merkle tree error";
}

std::string MerkleTreeError::debug_string() const {
  switch (kind) {
    case Kind::kLeafIndexInvalid: return "LeafIndexInvalid";
    case Kind::kAuthenticationStructureLengthMismatch:
      return "AuthenticationStructureLengthMismatch";
    case Kind::kRepeatedLeafDigestMismatch: return "RepeatedLeafDigestMismatch";
    case Kind::kSpuriousNodeIndex: return fmt::format("SpuriousNodeIndex({})", node_index);
    case Kind::kMissingNodeIndex: return fmt::format("MissingNodeIndex({})", node_index);
    case Kind::kRootNotFound: return "RootNotFound";
    case Kind::kTooFewLeafs: return "TooFewLeafs";
    case Kind::kIncorrectNumberOfLeafs: return "IncorrectNumberOfLeafs";
    case Kind::kTreeTooHigh: return "TreeTooHigh";
  }
  return "UnknownMerkleTreeError";
}

namespace {

constexpr std::align_val_t kNodeAlignment{64};

// Asks for transparent huge pages over the 2 MiB-aligned inside of a large node array, which
// saves most of the page faults of its first touch.
void advise_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (first < last) {
    // Only a hint: failure leaves ordinary pages.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
}

// Digests per chunk of the initial fill: large enough that small trees fill serially.
constexpr std::size_t kFillChunk = std::size_t{1} << 13;

// Hashes the `width` nodes starting at node `first` from their children, all at once.
void hash_nodes(Digest* nodes, std::size_t first, std::size_t width) {
  Tip5::hash_pairs({nodes + 2 * first, 2 * width}, {nodes + first, width});
}

// Hashes nodes m - 1 down to 1 from their children, layer by layer.
void hash_top(Digest* nodes, std::size_t m) {
  for (std::size_t width = m / 2; width >= 1; width /= 2) hash_nodes(nodes, width, width);
}

// Hashes subtree i of the t subtrees above layer m (the layer starting at node m, all of whose
// nodes are known). In the layer starting at node t * w, subtree i owns the w nodes starting
// at (t + i) * w; its root is node t + i. Subtrees touch disjoint nodes.
void hash_subtree(Digest* nodes, std::size_t t, std::size_t i, std::size_t m) {
  for (std::size_t width = m / t / 2; width >= 1; width /= 2) {
    hash_nodes(nodes, (t + i) * width, width);
  }
}

// Subtrees per pool worker in a pass: a few, so that a worker slowed down meanwhile holds up
// less than a whole share.
constexpr std::size_t kSubtreesPerWorker = 4;

// Hashes every node above the n leaves of the node array on the pool: whole subtrees, a few
// per worker, for the layers of at least the thread's cut-off, then the top serially.
void hash_in_parallel(Digest* data, std::size_t n) {
  // t subtrees per pass, a power of two and a few per worker; m is the lowest layer whose
  // parents are still to be hashed.
  std::size_t t = std::bit_floor(std::max<std::size_t>(kSubtreesPerWorker * pool_threads(), 1));
  std::size_t m = n;
  const uint64_t cutoff = config::CONFIG.merkle_tree_parallelization_cutoff_value();
  while (m >= cutoff) {
    while (t > m / 2) t /= 2;  // m >= cutoff >= 2, so t stays at least 1
    parallel_for(0, t, 1, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t i = lo; i < hi; ++i) hash_subtree(data, t, i, m);
    });
    m = t;
  }
  hash_top(data, m);
}

}  // namespace

NodeArray::NodeArray(const NodeArray& other) {
  if (other.data_ == nullptr) return;
  auto copy = allocate(other.size_ / 2);
  if (!copy) throw std::bad_alloc();
  std::uninitialized_copy_n(other.data_, other.size_, copy->data_);
  *this = std::move(*copy);
}

NodeArray& NodeArray::operator=(const NodeArray& other) {
  if (this != &other) *this = NodeArray(other);
  return *this;
}

NodeArray::NodeArray(NodeArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

NodeArray& NodeArray::operator=(NodeArray&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::operator delete(data_, kNodeAlignment);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

NodeArray::~NodeArray() {
  if (data_ != nullptr) ::operator delete(data_, kNodeAlignment);
}

tl::expected<NodeArray, MerkleTreeError> NodeArray::allocate(std::size_t num_leafs) {
  std::size_t num_nodes = 0;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(num_leafs, std::size_t{2}, &num_nodes) ||
      __builtin_mul_overflow(num_nodes, sizeof(Digest), &bytes) ||
      bytes > static_cast<std::size_t>(PTRDIFF_MAX)) {
    return tl::unexpected(MerkleTreeError{Kind::kTreeTooHigh});
  }
  void* data = ::operator new(bytes, kNodeAlignment, std::nothrow);
  if (data == nullptr) return tl::unexpected(MerkleTreeError{Kind::kTreeTooHigh});
  advise_huge_pages(data, bytes);
  NodeArray nodes;
  nodes.data_ = static_cast<Digest*>(data);
  nodes.size_ = num_nodes;
  return nodes;
}

namespace {

// The node array of a tree of n leaves, refused for a leaf count no tree has.
tl::expected<NodeArray, MerkleTreeError> nodes_for(std::size_t n) {
  using Kind = MerkleTreeError::Kind;
  if (n == 0) return tl::unexpected(MerkleTreeError{Kind::kTooFewLeafs});
  if (!std::has_single_bit(n)) {
    return tl::unexpected(MerkleTreeError{Kind::kIncorrectNumberOfLeafs});
  }
  return NodeArray::allocate(n);
}

}  // namespace

tl::expected<NodeArray, MerkleTreeError> MerkleTree::initialize_merkle_tree_nodes(
    std::span<const Digest> leafs) {
  const std::size_t n = leafs.size();
  auto nodes = nodes_for(n);
  if (!nodes) return tl::unexpected(nodes.error());

  // Nodes [0, n) start as the all-zero digest and nodes [n, 2n) are the leaves. Chunks of the
  // pool write them, so the pages are first touched in parallel too.
  Digest* const out = nodes->data();
  parallel_for(0, 2 * n, kFillChunk, [&](std::size_t lo, std::size_t hi) {
    const std::size_t zero_end = std::min(hi, n);
    if (lo < zero_end) std::uninitialized_fill(out + lo, out + zero_end, Digest{});
    const std::size_t copy_begin = std::max(lo, n);
    if (copy_begin < hi) {
      std::uninitialized_copy(leafs.data() + (copy_begin - n), leafs.data() + (hi - n),
                              out + copy_begin);
    }
  });
  return nodes;
}

tl::expected<MerkleTree, MerkleTreeError> MerkleTree::sequential_new(
    std::span<const Digest> leafs) {
  auto nodes = initialize_merkle_tree_nodes(leafs);
  if (!nodes) return tl::unexpected(nodes.error());
  hash_top(nodes->data(), leafs.size());
  return MerkleTree(std::move(*nodes));
}

tl::expected<MerkleTree, MerkleTreeError> MerkleTree::par_new(std::span<const Digest> leafs) {
  auto nodes = initialize_merkle_tree_nodes(leafs);
  if (!nodes) return tl::unexpected(nodes.error());
  hash_in_parallel(nodes->data(), leafs.size());
  return MerkleTree(std::move(*nodes));
}

tl::expected<MerkleTree, MerkleTreeError> MerkleTree::par_new_in_place(
    std::size_t num_leafs, const std::function<void(std::span<Digest>)>& write_leafs) {
  const std::size_t n = num_leafs;
  auto nodes = nodes_for(n);
  if (!nodes) return tl::unexpected(nodes.error());
  Digest* const out = nodes->data();
  parallel_for(0, 2 * n, kFillChunk, [&](std::size_t lo, std::size_t hi) {
    std::uninitialized_fill(out + lo, out + hi, Digest{});
  });
  write_leafs({out + n, n});
  hash_in_parallel(out, n);
  return MerkleTree(std::move(*nodes));
}

tl::expected<std::vector<Digest>, MerkleTreeError> MerkleTree::authentication_structure(
    std::span<const std::size_t> leaf_indices) const {
  const std::size_t n = num_leafs();
  if (!std::has_single_bit(n)) {
    return tl::unexpected(MerkleTreeError{Kind::kIncorrectNumberOfLeafs});
  }
  std::vector<NodeIndex> layer;
  layer.reserve(leaf_indices.size());
  for (const std::size_t i : leaf_indices) {
    if (i >= n) return tl::unexpected(MerkleTreeError{Kind::kLeafIndexInvalid});
    layer.push_back(n + i);
  }
  std::sort(layer.begin(), layer.end());
  layer.erase(std::unique(layer.begin(), layer.end()), layer.end());

  // Walk up one layer at a time. A node on a path from a chosen leaf can be computed; its
  // sibling is needed unless it is on such a path too, that is in the same (sorted) layer.
  // Deeper layers hold larger indices, so reading each layer from its end gives descending
  // order overall.
  std::vector<Digest> structure;
  while (!layer.empty() && layer.front() > kRootIndex) {
    for (std::size_t j = layer.size(); j-- > 0;) {
      const NodeIndex k = layer[j];
      const bool sibling_computable = (k & 1) != 0 ? j > 0 && layer[j - 1] == k - 1
                                                   : j + 1 < layer.size() && layer[j + 1] == k + 1;
      if (!sibling_computable) structure.push_back(nodes_[k ^ 1]);
    }
    std::size_t parents = 0;
    for (std::size_t j = 0; j < layer.size(); ++j) {
      const NodeIndex parent = layer[j] / 2;
      if (parents == 0 || layer[parents - 1] != parent) layer[parents++] = parent;
    }
    layer.resize(parents);
  }
  return structure;
}

}  // namespace lumera::util_types::merkle_tree
