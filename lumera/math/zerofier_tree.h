// ZerofierTree<F>: a complete binary tree over a domain whose leaves hold up to 16 points in
// domain order and whose every node carries the zerofier of the points below it.
// A tree is a value: it owns all its nodes, copies deeply, and may be read from many threads.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "lumera/math/polynomial.h"

namespace lumera::math {

template <typename F>
struct Leaf {
  static constexpr std::size_t kMaxPoints = 16;
  std::vector<F> points;   // 1 to 16 points, in domain order
  Polynomial<F> zerofier;  // monic, points.size() + 1 coefficients
};

template <typename F>
struct Branch;

// A part of the padded leaf sequence that holds no points; its zerofier is one.
struct Padding {};

template <typename F>
class ZerofierTree {
 public:
  using Node = std::variant<Leaf<F>, std::unique_ptr<Branch<F>>, Padding>;

  ZerofierTree() : node_(Padding{}) {}
  explicit ZerofierTree(Node node) : node_(std::move(node)) {}
  ZerofierTree(const ZerofierTree& other);
  ZerofierTree& operator=(const ZerofierTree& other);
  ZerofierTree(ZerofierTree&&) noexcept = default;
  ZerofierTree& operator=(ZerofierTree&&) noexcept = default;
  ~ZerofierTree();

  // The tree over `domain`: leaves of 16 consecutive points (the last one holds the rest),
  // padded to a power of two; subtrees of padding alone are one Padding node, to the right of
  // every leaf. An empty domain gives Padding.
  [[nodiscard]] static ZerofierTree new_from_domain(std::span<const F> domain);

  // A copy of the node's zerofier (a view stays a view); [1] for Padding.
  [[nodiscard]] Polynomial<F> zerofier() const;
  // The node's zerofier without copying; nullptr for Padding.
  [[nodiscard]] const Polynomial<F>* zerofier_ref() const;

  [[nodiscard]] const Node& node() const { return node_; }
  [[nodiscard]] const Leaf<F>* leaf() const { return std::get_if<Leaf<F>>(&node_); }
  [[nodiscard]] const Branch<F>* branch() const {
    const auto* b = std::get_if<std::unique_ptr<Branch<F>>>(&node_);
    return b ? b->get() : nullptr;
  }
  [[nodiscard]] bool is_padding() const { return std::holds_alternative<Padding>(node_); }

 private:
  Node node_;
};

template <typename F>
struct Branch {
  Polynomial<F> zerofier;  // left's zerofier times right's
  ZerofierTree<F> left;
  ZerofierTree<F> right;
};

extern template class ZerofierTree<BFieldElement>;
extern template class ZerofierTree<XFieldElement>;

}  // namespace lumera::math
