/*
 * Compares the tree-based batch evaluators and the coset evaluator with evaluate_each, which
 * supplies the expected values point by point. One templated helper runs the batch cases and
 * another the coset cases, and thin tests instantiate both for the base and the extension field.
 * The parallel evaluator is run in the base field only, under several pool sizes. Random inputs
 * come from fixed seeds, so a failing case repeats, and SCOPED_TRACE names its sizes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/zerofier_tree.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace lumera::math {
namespace {

using namespace testing_support;

// Runs both entry points on the same input. batch_evaluate may first reduce by the zerofier of the
// whole domain, while the direct tree call starts its walk with the polynomial as given, so high
// degrees take two different paths to the same values.
template <typename F>
void check_batch_evaluation_against_horner() {
  std::mt19937_64 rng(61);
  struct Case {
    std::size_t n_points;
    int64_t degree;
  };
  // Both sides of the first reduction at 4n, leaves of one point, and deep trees.
  const Case kCases[] = {{1, 3},      {1, 4},      {1, 1000},    {16, 63},    {16, 64},
                         {17, 67},    {17, 68},    {17, 5},      {100, 399},  {100, 400},
                         {300, 1199}, {300, 1200}, {1000, 3000}, {257, 20000}};
  // With 16 points the switch lies at 4 * 16 = 64: degree 63 goes straight to the tree, degree 64
  // is reduced first.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.n_points << " points, degree " << c.degree);
    const Polynomial<F> p = random_poly<F>(c.degree, rng);
    std::vector<F> domain = random_elements<F>(c.n_points, rng);
    // Index 3 exists only from four points on. The duplicate gives the zerofier a double root, and
    // reducing by it still keeps the value there.
    if (c.n_points > 3) domain[3] = domain[0];  // repeated points give the same value
    const std::vector<F> expected = evaluate_each<F>(p, domain);
    EXPECT_EQ(p.batch_evaluate(domain), expected);
    const auto tree = ZerofierTree<F>::new_from_domain(domain);
    EXPECT_EQ(p.divide_and_conquer_batch_evaluate(tree), expected);
  }
  // The zero polynomial gives zeros; an empty domain gives nothing.
  const std::vector<F> domain = random_elements<F>(5, rng);
  EXPECT_EQ(Polynomial<F>().batch_evaluate(domain), std::vector<F>(5));
  EXPECT_TRUE(Polynomial<F>().batch_evaluate({}).empty());
  // Here 10 < 4 * 0 is false, so the empty domain goes through the reduce-first branch.
  EXPECT_TRUE(random_poly<F>(10, rng).batch_evaluate({}).empty());
}

TEST(BatchEvaluate, MatchesHornerInBothFields) {
  check_batch_evaluation_against_horner<BFieldElement>();
  check_batch_evaluation_against_horner<XFieldElement>();
}

// The sizes cover fewer points than threads as well as uneven chunks. For 1001 points on 4 threads
// the chunk is (1001 + 3) / 4 = 251, which gives three chunks of 251 and a last one of 248; 3
// points on 7 threads give three chunks of one.
TEST(BatchEvaluate, ParallelChunksGiveTheSameValuesForEveryPoolSize) {
  std::mt19937_64 rng(71);
  using BPoly = Polynomial<BFieldElement>;
  const BPoly p = random_poly<BFieldElement>(2000, rng);
  for (std::size_t n : {0u, 1u, 3u, 100u, 1001u}) {
    SCOPED_TRACE(testing::Message() << n << " points");
    const std::vector<BFieldElement> domain = random_elements<BFieldElement>(n, rng);
    const std::vector<BFieldElement> expected = evaluate_each<BFieldElement>(p, domain);
    for (std::size_t threads : {1u, 4u, 7u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      EXPECT_EQ(with_pool_threads(threads, [&] { return p.par_batch_evaluate(domain); }), expected);
    }
  }
  // The zero polynomial returns its nine zeros before any chunk is formed.
  EXPECT_EQ(BPoly().par_batch_evaluate(std::vector<BFieldElement>(9, BFieldElement(2))),
            std::vector<BFieldElement>(9));
}

template <typename F>
void check_fast_coset_evaluate() {
  std::mt19937_64 rng(62);
  const BFieldElement offset(7);
  // Degrees below the order, with spare trailing zeros beyond it, and the zero polynomial.
  for (const auto& [order, degree, spare] :
       std::vector<std::tuple<std::size_t, int64_t, std::size_t>>{
           {1, 0, 0}, {8, 7, 0}, {8, 3, 20}, {64, 63, 0}, {16, -1, 0}, {16, -1, 5}}) {
    SCOPED_TRACE(testing::Message() << order << " points, degree " << degree << " + " << spare);
    std::vector<F> c = stored(random_poly<F>(degree, rng));
    // The spare zeros lengthen the list without raising the degree. With order 8, degree 3 and 20
    // spares the list is longer than the domain, yet it must be accepted, because the limit is on
    // the degree.
    c.resize(c.size() + spare);
    const Polynomial<F> p(c);
    const BFieldElement root = *primitive_root_of_unity(order);
    std::vector<F> points;
    // The point order matters: entry i of the result belongs to offset * root^i.
    for (std::size_t i = 0; i < order; ++i) points.push_back(F(offset * root.mod_pow_u64(i)));
    EXPECT_EQ(p.fast_coset_evaluate(offset, order), evaluate_each<F>(p, points));
  }
  // Degree 8 on 8 points is the smallest refused degree, since the degree must be strictly below
  // the order.
  EXPECT_THAT([&] { (void)random_poly<F>(8, rng).fast_coset_evaluate(offset, 8); },
              testing::ThrowsMessage<Panic>(testing::HasSubstr(
                  "`Polynomial::fast_coset_evaluate` is currently limited to domains of order "
                  "greater than the degree of the polynomial.")));
  // Degree 2 is below 12, so the degree check passes and the panic comes from the transform's own
  // length check.
  EXPECT_THAT([&] { (void)random_poly<F>(2, rng).fast_coset_evaluate(offset, 12); },
              testing::ThrowsMessage<Panic>(testing::HasSubstr(
                  "assertion failed: slice_len == 0 || slice_len.is_power_of_two()")));
}

TEST(FastCosetEvaluate, EqualsHornerOnTheCosetAndRefusesTooHighADegree) {
  check_fast_coset_evaluate<BFieldElement>();
  check_fast_coset_evaluate<XFieldElement>();
}

}  // namespace
}  // namespace lumera::math
