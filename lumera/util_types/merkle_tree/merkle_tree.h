// MerkleTree: the binary Tip5 hash tree over a power-of-two number of digests, and the
// authentication structures that open it at sets of leaves. A built tree is immutable and may
// be read from any number of threads.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "lumera/config/config.h"
#include "lumera/tip5/digest.h"

namespace lumera::util_types::merkle_tree {

using config::MerkleTreeParallelizationCutoff;
using tip5::Digest;

// The failures of building and opening Merkle trees and of verifying partial trees. Building
// and `authentication_structure` raise only kLeafIndexInvalid, kTooFewLeafs,
// kIncorrectNumberOfLeafs and kTreeTooHigh.
struct MerkleTreeError {
  enum class Kind : uint8_t {
    kLeafIndexInvalid,
    kAuthenticationStructureLengthMismatch,
    kRepeatedLeafDigestMismatch,
    kSpuriousNodeIndex,  // carries node_index
    kMissingNodeIndex,   // carries node_index
    kRootNotFound,
    kTooFewLeafs,
    kIncorrectNumberOfLeafs,
    kTreeTooHigh,
  };

  Kind kind;
  std::size_t node_index = 0;  // meaningful for kSpuriousNodeIndex and kMissingNodeIndex only

  // The user-facing text, e.g. "The number of leafs must be a power of two.".
  [[nodiscard]] std::string to_string() const;
  // The variant's name, with the node index in parentheses where it has one:
  // "TooFewLeafs", "MissingNodeIndex(5)".
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const MerkleTreeError&, const MerkleTreeError&) = default;
  friend std::ostream& operator<<(std::ostream& os, const MerkleTreeError& e) {
    return os << e.debug_string();
  }
};

// The storage of a tree's 2n nodes: one allocation of its final size, copied deeply.
class NodeArray {
 public:
  NodeArray() = default;
  NodeArray(const NodeArray& other);
  NodeArray& operator=(const NodeArray& other);
  NodeArray(NodeArray&& other) noexcept;
  NodeArray& operator=(NodeArray&& other) noexcept;
  ~NodeArray();

  // Room for the 2 * num_leafs nodes of a tree, not yet initialised: every node must be written
  // before it is read. kTreeTooHigh if the size overflows or the memory cannot be obtained.
  [[nodiscard]] static tl::expected<NodeArray, MerkleTreeError> allocate(std::size_t num_leafs);

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] Digest* data() { return data_; }
  [[nodiscard]] const Digest* data() const { return data_; }
  [[nodiscard]] Digest& operator[](std::size_t i) { return data_[i]; }
  [[nodiscard]] const Digest& operator[](std::size_t i) const { return data_[i]; }

 private:
  Digest* data_ = nullptr;
  std::size_t size_ = 0;
};

// The node list of a tree with n leaves has 2n digests: node 0 is the all-zero digest and not
// part of the tree, node 1 is the root, leaf i is node n + i, and node k < n is
// Tip5::hash_pair(node 2k, node 2k + 1).
class MerkleTree {
 public:
  using NodeIndex = std::size_t;
  static constexpr NodeIndex kRootIndex = 1;

  // Builds the tree on the calling thread (only the initial fill of the node array runs on the
  // pool). kTooFewLeafs for no leaves, kIncorrectNumberOfLeafs for a count that is not a power
  // of two, kTreeTooHigh if the nodes do not fit in memory.
  [[nodiscard]] static tl::expected<MerkleTree, MerkleTreeError> sequential_new(
      std::span<const Digest> leafs);

  // Builds the same tree, node for node, hashing every layer of at least this thread's
  // parallelisation cut-off (`config::CONFIG`) on the data-parallel pool: whole subtrees, a
  // few per pool worker. Errors as `sequential_new`.
  [[nodiscard]] static tl::expected<MerkleTree, MerkleTreeError> par_new(
      std::span<const Digest> leafs);

  // The tree `par_new` builds from the num_leafs leaves that `write_leafs` writes, in leaf
  // order, into the span it is given once: the tree's own leaf layer, so that no list of the
  // leaves is held beside the tree. Errors as `par_new`, before `write_leafs` is called.
  [[nodiscard]] static tl::expected<MerkleTree, MerkleTreeError> par_new_in_place(
      std::size_t num_leafs, const std::function<void(std::span<Digest>)>& write_leafs);

  // The first step of both constructors: the 2n nodes with the leaves in place and every other
  // node (the root included) the all-zero digest.
  [[nodiscard]] static tl::expected<NodeArray, MerkleTreeError> initialize_merkle_tree_nodes(
      std::span<const Digest> leafs);

  // The digests that, with the leaves at `leaf_indices`, determine the root and that cannot be
  // computed from those leaves, in descending order of node index (deepest and rightmost
  // first). Repeated indices count once; no indices give an empty list. kLeafIndexInvalid if
  // any index is not below the number of leaves.
  [[nodiscard]] tl::expected<std::vector<Digest>, MerkleTreeError> authentication_structure(
      std::span<const std::size_t> leaf_indices) const;

  [[nodiscard]] std::span<const Digest> nodes() const { return {nodes_.data(), nodes_.size()}; }
  [[nodiscard]] const Digest& root() const { return nodes_[kRootIndex]; }
  [[nodiscard]] std::size_t num_leafs() const { return nodes_.size() / 2; }

 private:
  explicit MerkleTree(NodeArray nodes) : nodes_(std::move(nodes)) {}

  NodeArray nodes_;
};

}  // namespace lumera::util_types::merkle_tree

template <>
struct fmt::formatter<lumera::util_types::merkle_tree::MerkleTreeError>
    : fmt::formatter<std::string> {
  auto format(const lumera::util_types::merkle_tree::MerkleTreeError& e,
              fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.to_string(), ctx);
  }
};
