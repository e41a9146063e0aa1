/*
 * Builds a zerofier tree bottom-up in a double-ended queue and implements its deep copy. Chunks of
 * the domain become leaves, padding fills the row to a power of two, and neighbours merge until
 * only the root is left.
 */
#include "lumera/math/zerofier_tree.h"

#include <algorithm>
#include <bit>
#include <deque>

namespace lumera::math {

// Starts as Padding so that the assignment has a valid node to replace.
template <typename F>
ZerofierTree<F>::ZerofierTree(const ZerofierTree& other) : node_(Padding{}) {
  *this = other;
}

template <typename F>
ZerofierTree<F>& ZerofierTree<F>::operator=(const ZerofierTree& other) {
  if (this == &other) return *this;
  if (const Leaf<F>* l = other.leaf()) {
    node_ = *l;
  } else if (const Branch<F>* b = other.branch()) {
    // Copying the Branch copies its two subtrees through the copy constructor, so the recursion
    // duplicates every node below.
    node_ = std::make_unique<Branch<F>>(*b);
  } else {
    node_ = Padding{};
  }
  return *this;
}

template <typename F>
ZerofierTree<F>::~ZerofierTree() = default;

template <typename F>
ZerofierTree<F> ZerofierTree<F>::new_from_domain(std::span<const F> domain) {
  std::deque<ZerofierTree> queue;
  for (std::size_t begin = 0; begin < domain.size(); begin += Leaf<F>::kMaxPoints) {
    const std::span<const F> chunk =
        domain.subspan(begin, std::min(Leaf<F>::kMaxPoints, domain.size() - begin));
    queue.emplace_back(
        Node(Leaf<F>{std::vector<F>(chunk.begin(), chunk.end()), Polynomial<F>::zerofier(chunk)}));
  }
  // The minimum of 1 makes an empty domain yield a single Padding; 33 points give 3 leaves, padded
  // to 4.
  const std::size_t padded = std::bit_ceil(std::max<std::size_t>(queue.size(), 1));
  while (queue.size() < padded) queue.emplace_back();
  // Pairs leave from the back and their parents join at the front, so each level is consumed
  // right to left while the next one forms left to right.
  while (queue.size() > 1) {
    ZerofierTree right = std::move(queue.back());
    queue.pop_back();
    ZerofierTree left = std::move(queue.back());
    queue.pop_back();
    // Padding sits to the right of all leaves, so a padded left half means the right half is
    // padding too.
    if (left.is_padding()) {
      queue.emplace_front();
      continue;
    }
    // Must come before the moves below, which empty both children.
    Polynomial<F> product = left.zerofier().multiply(right.zerofier());
    queue.emplace_front(Node(std::make_unique<Branch<F>>(
        Branch<F>{std::move(product), std::move(left), std::move(right)})));
  }
  return std::move(queue.front());
}

template <typename F>
const Polynomial<F>* ZerofierTree<F>::zerofier_ref() const {
  if (const Leaf<F>* l = leaf()) return &l->zerofier;
  if (const Branch<F>* b = branch()) return &b->zerofier;
  return nullptr;
}

template <typename F>
Polynomial<F> ZerofierTree<F>::zerofier() const {
  if (const Polynomial<F>* z = zerofier_ref()) return *z;
  return Polynomial<F>(std::vector<F>{F::one()});
}

template class ZerofierTree<BFieldElement>;
template class ZerofierTree<XFieldElement>;

}  // namespace lumera::math
