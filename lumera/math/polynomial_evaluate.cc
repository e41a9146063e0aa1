// Batch evaluation over zerofier trees, serial and in chunks on the pool.
#include <algorithm>
#include <cstdint>

#include "lumera/math/internal/fast_division.h"
#include "lumera/math/ntt.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/zerofier_tree.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace lumera::math {
namespace {

template <typename F>
F horner(std::span<const F> c, const F& x) {
  F acc{};
  for (std::size_t i = c.size(); i-- > 0;) acc = acc * x + c[i];
  return acc;
}

// Appends the values at the leaf points below `node`. At a leaf the polynomial is reduced
// modulo the leaf's zerofier and the remainder evaluated. Above the leaves it is first reduced
// modulo the branch's zerofier: that changes no value at the points below (the zerofier
// vanishes there) and keeps every reduction small, so the walk costs O(n log^2 n).
template <typename F>
void evaluate_below(const Polynomial<F>& p, const ZerofierTree<F>& node, std::vector<F>& out) {
  if (const Leaf<F>* leaf = node.leaf()) {
    const Polynomial<F> r = p.reduce(leaf->zerofier);
    for (const F& x : leaf->points) out.push_back(horner(r.coefficients(), x));
    return;
  }
  const Branch<F>* branch = node.branch();
  if (branch == nullptr) return;  // padding
  if (p.degree() >= branch->zerofier.degree()) {
    const Polynomial<F> r = internal::fast_remainder(p, branch->zerofier);
    evaluate_below(r, branch->left, out);
    evaluate_below(r, branch->right, out);
  } else {
    evaluate_below(p, branch->left, out);
    evaluate_below(p, branch->right, out);
  }
}

}  // namespace

template <typename F>
std::vector<F> Polynomial<F>::divide_and_conquer_batch_evaluate(const ZerofierTree<F>& tree) const {
  std::vector<F> out;
  evaluate_below(*this, tree, out);
  return out;
}

template <typename F>
std::vector<F> Polynomial<F>::batch_evaluate(std::span<const F> domain) const {
  if (is_zero()) return std::vector<F>(domain.size());
  const ZerofierTree<F> tree = ZerofierTree<F>::new_from_domain(domain);
  if (degree() < 4 * static_cast<int64_t>(domain.size())) {
    return divide_and_conquer_batch_evaluate(tree);
  }
  return fast_reduce(tree.zerofier()).divide_and_conquer_batch_evaluate(tree);
}

template <typename F>
std::vector<F> Polynomial<F>::par_batch_evaluate(
    std::span<const F> domain) const requires std::is_same_v<F, BFieldElement> {
  const std::size_t n = domain.size();
  if (n == 0) return {};
  if (is_zero()) return std::vector<F>(n);
  const std::size_t threads = std::max<std::size_t>(pool_threads(), 1);
  const std::size_t chunk = (n + threads - 1) / threads;
  const std::size_t n_chunks = (n + chunk - 1) / chunk;
  std::vector<F> out(n);
  parallel_for(0, n_chunks, 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t c = lo; c < hi; ++c) {
      const std::size_t begin = c * chunk;
      const std::size_t len = std::min(chunk, n - begin);
      const std::vector<F> values = batch_evaluate(domain.subspan(begin, len));
      std::copy(values.begin(), values.end(), out.begin() + begin);
    }
  });
  return out;
}

template <typename F>
std::vector<F> Polynomial<F>::fast_coset_evaluate(BFieldElement offset, std::size_t order) const {
  LUMERA_CHECK(degree() < static_cast<int64_t>(std::min<std::size_t>(order, INT64_MAX)),
               "`Polynomial::fast_coset_evaluate` is currently limited to domains of order "
               "greater than the degree of the polynomial.");
  // Scaled into a list of exactly `order` entries; what does not fit is zero by the check.
  const std::span<const F> c = coefficients();
  const std::size_t kept = std::min(c.size(), order);
  std::vector<F> values(order);
  BFieldElement power = BFieldElement::one();
  for (std::size_t i = 0; i < kept; ++i) {
    values[i] = c[i] * power;
    power *= offset;
  }
  ntt(std::span(values));
  return values;
}

template std::vector<BFieldElement> Polynomial<BFieldElement>::batch_evaluate(
    std::span<const BFieldElement>) const;
template std::vector<XFieldElement> Polynomial<XFieldElement>::batch_evaluate(
    std::span<const XFieldElement>) const;
template std::vector<BFieldElement> Polynomial<BFieldElement>::divide_and_conquer_batch_evaluate(
    const ZerofierTree<BFieldElement>&) const;
template std::vector<XFieldElement> Polynomial<XFieldElement>::divide_and_conquer_batch_evaluate(
    const ZerofierTree<XFieldElement>&) const;
template std::vector<BFieldElement> Polynomial<BFieldElement>::par_batch_evaluate(
    std::span<const BFieldElement>) const;
template std::vector<BFieldElement> Polynomial<BFieldElement>::fast_coset_evaluate(
    BFieldElement, std::size_t) const;
template std::vector<XFieldElement> Polynomial<XFieldElement>::fast_coset_evaluate(
    BFieldElement, std::size_t) const;

}  // namespace lumera::math
