/*
 * Tests zerofier polynomials first, then the tree built from them. Polynomials are compared
 * through their stored coefficients, with a product of linear factors as the slow reference. Trees
 * are reduced to a shape string and to the list of their points, which together pin down the
 * layout and the domain order.
 */
#include "lumera/math/zerofier_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "lumera/math/internal/test_polynomials.h"

namespace lumera::math {
namespace {

using namespace testing_support;
constexpr uint64_t kP = BFieldElement::kP;

// The product of (x - r), one factor at a time: the independent path for zerofiers.
template <typename F>
std::vector<F> product_of_linear_factors(std::span<const F> roots) {
  // Starting from the constant 1 makes the result for no roots the empty product.
  Polynomial<F> acc(std::vector<F>{F::one()});
  for (const F& r : roots) acc = acc.multiply(Polynomial<F>(std::vector<F>{-r, F::one()}));
  return stored(acc);
}

// "L<points>", "P" or "B(left,right)".
template <typename F>
std::string shape(const ZerofierTree<F>& t) {
  if (const Leaf<F>* l = t.leaf()) return fmt::format("L{}", l->points.size());
  if (const Branch<F>* b = t.branch()) {
    return fmt::format("B({},{})", shape(b->left), shape(b->right));
  }
  return "P";
}

// Visits left before right, so the output equals the domain only if the tree keeps its order.
template <typename F>
void collect_points(const ZerofierTree<F>& t, std::vector<F>& out) {
  if (const Leaf<F>* l = t.leaf()) out.insert(out.end(), l->points.begin(), l->points.end());
  if (const Branch<F>* b = t.branch()) {
    collect_points(b->left, out);
    collect_points(b->right, out);
  }
}

TEST(Zerofier, KnownValues) {
  using BPoly = Polynomial<BFieldElement>;
  const BFieldElement r(7);
  EXPECT_EQ(stored(BPoly::zerofier({})), std::vector<BFieldElement>{BFieldElement::one()});
  const BFieldElement one_root[] = {r};
  // x - 7, lowest coefficient first, with -7 written as kP - 7.
  EXPECT_EQ(stored(BPoly::zerofier(one_root)),
            (std::vector<BFieldElement>{BFieldElement(kP - 7), BFieldElement::one()}));
  const BFieldElement double_root[] = {r, r};
  // (x - 7)^2 = x^2 - 14x + 49.
  EXPECT_EQ(stored(BPoly::zerofier(double_root)),
            (std::vector<BFieldElement>{BFieldElement(49), BFieldElement(kP - 14),
                                        BFieldElement::one()}));
}

template <typename F>
void check_zerofiers_around_the_split() {
  std::mt19937_64 rng(8);
  // The sizes cover a single root, the 16 points of a full leaf, and both sides of 100.
  for (std::size_t n : {1u, 16u, 99u, 100u, 101u, 300u}) {
    SCOPED_TRACE(testing::Message() << n << " roots");
    std::vector<F> roots = random_elements<F>(n, rng);
    if (n > 2) roots[n - 1] = roots[0];  // a repeated root is a repeated factor
    const Polynomial<F> z = Polynomial<F>::zerofier(roots);
    EXPECT_EQ(stored(z), product_of_linear_factors<F>(roots));
    // The degree counts repeated roots, so it stays n although two of the roots are equal.
    EXPECT_EQ(z.degree(), static_cast<int64_t>(n));
    EXPECT_EQ(z.leading_coefficient(), F::one());
    for (const F& r : roots) EXPECT_TRUE(z.evaluate(r).is_zero());
  }
}

TEST(Zerofier, DirectAndSplitProductsAgreeInBothFields) {
  check_zerofiers_around_the_split<BFieldElement>();
  check_zerofiers_around_the_split<XFieldElement>();
}

TEST(ZerofierTree, ShapesKeepTheDomainOrder) {
  struct Case {
    std::size_t n;
    const char* shape;
  };
  // Leaf counts are rounded up to a power of two. For 65 points there are 5 leaves and 3 paddings:
  // the last two paddings merge into one P, while L1 pairs with the first, giving B(B(L1,P),P).
  const Case kCases[] = {
      {0, "P"},
      {1, "L1"},
      {16, "L16"},
      {17, "B(L16,L1)"},
      {32, "B(L16,L16)"},
      {33, "B(B(L16,L16),B(L1,P))"},
      {65, "B(B(B(L16,L16),B(L16,L16)),B(B(L1,P),P))"},
      {80, "B(B(B(L16,L16),B(L16,L16)),B(B(L16,P),P))"},
      {129, "B(B(B(B(L16,L16),B(L16,L16)),B(B(L16,L16),B(L16,L16))),B(B(B(L1,P),P),P))"},
  };
  std::mt19937_64 rng(4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.n << " points");
    const std::vector<BFieldElement> domain = random_elements<BFieldElement>(c.n, rng);
    const auto tree = ZerofierTree<BFieldElement>::new_from_domain(domain);
    EXPECT_EQ(shape(tree), c.shape);
    std::vector<BFieldElement> points;
    collect_points(tree, points);
    EXPECT_EQ(points, domain);
    // The root's zerofier must not depend on how the domain was cut into leaves.
    EXPECT_EQ(stored(tree.zerofier()), stored(Polynomial<BFieldElement>::zerofier(domain)));
  }
}

TEST(ZerofierTree, BranchZerofiersAreProductsOfTheirChildren) {
  std::mt19937_64 rng(5);
  const std::vector<XFieldElement> domain = random_elements<XFieldElement>(70, rng);
  const auto tree = ZerofierTree<XFieldElement>::new_from_domain(domain);
  // A lambda cannot name itself, so it receives itself as an argument; the explicit return type is
  // needed because the body calls it before a type could be deduced.
  const auto check = [](const auto& self, const ZerofierTree<XFieldElement>& t) -> void {
    if (const Branch<XFieldElement>* b = t.branch()) {
      // 70 points make 5 leaves, so some right children are Padding. zerofier() gives [1] for
      // those, where zerofier_ref() would give nullptr.
      EXPECT_EQ(stored(b->zerofier), stored(b->left.zerofier().multiply(b->right.zerofier())));
      self(self, b->left);
      self(self, b->right);
    }
  };
  check(check, tree);
  EXPECT_EQ(stored(tree.zerofier()), stored(Polynomial<XFieldElement>::zerofier(domain)));
}

TEST(ZerofierTree, CopiesAreIndependent) {
  std::mt19937_64 rng(6);
  const std::vector<BFieldElement> domain = random_elements<BFieldElement>(40, rng);
  // Held in an optional so that the tree can be destroyed while its copy lives on.
  std::optional<ZerofierTree<BFieldElement>> original =
      ZerofierTree<BFieldElement>::new_from_domain(domain);
  // Saved as plain coefficients before the tree goes away.
  const std::vector<BFieldElement> root_zerofier = stored(original->zerofier());
  ZerofierTree<BFieldElement> copy = *original;
  original.reset();  // the copy must not share nodes with the dropped tree
  // 40 points split into 16, 16 and 8, plus one padding.
  EXPECT_EQ(shape(copy), "B(B(L16,L16),B(L8,P))");
  EXPECT_EQ(stored(copy.zerofier()), root_zerofier);
  std::vector<BFieldElement> points;
  collect_points(copy, points);
  EXPECT_EQ(points, domain);
}

}  // namespace
}  // namespace lumera::math
