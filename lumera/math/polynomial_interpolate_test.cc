/*
 * Checks the interpolators in two ways: the result must give the input values back at the input
 * points, and it must agree with a simpler route to the same polynomial. Lagrange serves as the
 * reference for the parallel version, and the full coset interpolant, reduced afterwards, for the
 * modular one. The templated helpers run in both fields, while the parallel and preparation tests
 * use the base field. Bad input is checked by its exact panic message, which also shows which step
 * refuses it. Comparisons through trimmed look at the polynomial, those through stored at the
 * coefficient list as kept.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/math/ntt.h"
#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace lumera::math {
namespace {

using namespace testing_support;
using testing::ThrowsMessage;
using BPoly = Polynomial<BFieldElement>;

// Lists offset * w^j in the order in which the coset interpolators read their values. n must be a
// power of two, since the root is dereferenced unchecked.
template <typename F>
std::vector<F> coset(std::size_t n, BFieldElement offset) {
  const BFieldElement w = *primitive_root_of_unity(n);
  std::vector<F> points;
  BFieldElement x = offset;
  for (std::size_t j = 0; j < n; ++j, x *= w) points.push_back(F(x));
  return points;
}

template <typename F>
void check_lagrange() {
  std::mt19937_64 rng(81);
  const F x = random_element<F>(rng), y = random_element<F>(rng);
  // Through a single point the interpolant is the constant y, stored as a list of exactly one
  // coefficient.
  EXPECT_EQ(stored(Polynomial<F>::lagrange_interpolate(std::vector{x}, std::vector{y})),
            std::vector{y});
  for (std::size_t n : {2u, 17u, 120u}) {
    const std::vector<F> domain = random_elements<F>(n, rng);
    const std::vector<F> values = random_elements<F>(n, rng);
    const Polynomial<F> p = Polynomial<F>::lagrange_interpolate(domain, values);
    // The list length is the number of points, whatever the degree turns out to be.
    EXPECT_EQ(p.coefficients().size(), n);
    EXPECT_EQ(evaluate_each<F>(p, domain), values);
  }
  const std::vector<F> two = random_elements<F>(2, rng), three = random_elements<F>(3, rng);
  // Unequal lengths are tried in both directions, since either list may be the shorter one.
  EXPECT_THAT([&] { (void)Polynomial<F>::lagrange_interpolate(two, three); },
              ThrowsMessage<Panic>("The domain and values lists have to be of equal length."));
  EXPECT_THAT([&] { (void)Polynomial<F>::lagrange_interpolate(three, two); },
              ThrowsMessage<Panic>("The domain and values lists have to be of equal length."));
  EXPECT_THAT([&] { (void)Polynomial<F>::lagrange_interpolate({}, {}); },
              ThrowsMessage<Panic>("interpolation must happen through more than zero points"));
  // The first and last points are equal, so the quotient at that point has a zero factor and
  // cannot be inverted. The message depends on the field because the inversion is the field's own.
  const std::vector<F> repeated = {three[0], three[1], three[0]};
  const char* const inverse_of_zero =
      std::is_same_v<F, BFieldElement> ? "Attempted to find the multiplicative inverse of zero."
                                       : "Cannot invert the zero element in the extension field.";
  EXPECT_THAT([&] { (void)Polynomial<F>::lagrange_interpolate(repeated, three); },
              ThrowsMessage<Panic>(inverse_of_zero));
}

TEST(LagrangeInterpolate, TakesEveryValueInBothFields) {
  check_lagrange<BFieldElement>();
  check_lagrange<XFieldElement>();
}

TEST(ParInterpolate, MatchesLagrangeForEveryPoolSize) {
  std::mt19937_64 rng(91);
  // 1 and 256 points go straight to Lagrange, and 257 is the first length to split. 3000 recurses
  // through 1500, 750 and 375 down to leaves of 187 and 188 points.
  for (std::size_t n : {1u, 256u, 257u, 3000u}) {
    SCOPED_TRACE(testing::Message() << n << " points");
    const std::vector<BFieldElement> domain = random_elements<BFieldElement>(n, rng);
    const std::vector<BFieldElement> values = random_elements<BFieldElement>(n, rng);
    const BPoly expected = BPoly::lagrange_interpolate(domain, values);
    for (std::size_t threads : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      const BPoly p =
          with_pool_threads(threads, [&] { return BPoly::par_interpolate(domain, values); });
      // Compared trimmed, because a sum of products need not keep a list of the same length as
      // Lagrange does.
      EXPECT_EQ(trimmed(p), trimmed(expected));
      EXPECT_EQ(p.batch_evaluate(domain), values);
    }
  }
}

TEST(ParInterpolate, RefusesBadLists) {
  std::mt19937_64 rng(92);
  // 600 points are above the cutoff, so the repeated point below meets the splitting code and not
  // plain Lagrange.
  std::vector<BFieldElement> domain = random_elements<BFieldElement>(600, rng);
  const std::vector<BFieldElement> values = random_elements<BFieldElement>(600, rng);
  EXPECT_THAT([&] { (void)BPoly::par_interpolate({}, {}); },
              ThrowsMessage<Panic>("interpolation must happen through more than zero points"));
  EXPECT_THAT([&] { (void)BPoly::par_interpolate(domain, std::span(values).first(599)); },
              ThrowsMessage<Panic>("The domain and values lists have to be of equal length."));
  // The halves are 300 points each, with index 10 in the left and 450 in the right. The right
  // zerofier is thus zero at domain[10], and batch inversion refuses it. The panic arises inside
  // parallel_invoke and must still reach the caller.
  domain[450] = domain[10];  // equal points in different halves
  EXPECT_THAT([&] { (void)BPoly::par_interpolate(domain, values); },
              ThrowsMessage<Panic>("Cannot do batch inversion on zero"));
}

template <typename F>
void check_coset_interpolation() {
  std::mt19937_64 rng(101);
  for (std::size_t n : {1u, 2u, 64u, 1024u}) {
    SCOPED_TRACE(testing::Message() << n << " points");
    const std::vector<F> values = random_elements<F>(n, rng);
    const BFieldElement offset = random_element<BFieldElement>(rng);
    const Polynomial<F> p = Polynomial<F>::fast_coset_interpolate(offset, values);
    // The inverse transform works in place on a copy of the values, so the list keeps its n
    // entries.
    EXPECT_EQ(p.coefficients().size(), n);
    EXPECT_EQ(p.batch_evaluate(coset<F>(n, offset)), values);
    // Offset one is the plain inverse NTT.
    std::vector<F> expected = values;
    // With offset one the scaling multiplies by one, so the stored lists must match exactly,
    // without trimming.
    intt(std::span(expected));
    EXPECT_EQ(stored(Polynomial<F>::fast_coset_interpolate(BFieldElement::one(), values)),
              expected);
  }
  // An empty list passes the transform and gives an empty polynomial, unlike in the Lagrange and
  // modular versions, which panic.
  EXPECT_TRUE(Polynomial<F>::fast_coset_interpolate(BFieldElement(3), {}).coefficients().empty());
  const std::vector<F> three(3, F::one()), four(4, F::one());
  EXPECT_THAT(
      [&] { (void)Polynomial<F>::fast_coset_interpolate(BFieldElement(3), three); },
      ThrowsMessage<Panic>("assertion failed: slice_len == 0 || slice_len.is_power_of_two()"));
  // Four values suit the transform, so the failure comes from inverting the zero offset.
  EXPECT_THAT([&] { (void)Polynomial<F>::fast_coset_interpolate(BFieldElement(), four); },
              ThrowsMessage<Panic>("Attempted to find the multiplicative inverse of zero."));
}

TEST(FastCosetInterpolate, TakesEveryValueInBothFields) {
  check_coset_interpolation<BFieldElement>();
  check_coset_interpolation<XFieldElement>();
}

// Against reducing the full interpolant, in every regime of the modular interpolation.
template <typename F>
void check_modular_interpolation(std::initializer_list<std::size_t> lengths,
                                 std::initializer_list<int64_t> modulus_degrees) {
  std::mt19937_64 rng(111);
  for (std::size_t n : lengths) {
    const std::vector<F> values = random_elements<F>(n, rng);
    const BFieldElement offset = random_element<BFieldElement>(rng);
    // The reference depends only on the values and the offset, so it is computed once per length
    // and reduced by each modulus in turn.
    const Polynomial<F> full = Polynomial<F>::fast_coset_interpolate(offset, values);
    for (int64_t modulus_degree : modulus_degrees) {
      SCOPED_TRACE(testing::Message() << n << " points, modulus degree " << modulus_degree);
      const Polynomial<F> modulus = random_poly<F>(modulus_degree, rng);
      const Polynomial<F> r =
          Polynomial<F>::fast_modular_coset_interpolate(values, offset, modulus);
      // Modulo a non-zero constant the remainder is zero, so its degree has to be negative.
      EXPECT_LT(r.degree(), modulus.degree() == 0 ? 0 : modulus.degree());
      EXPECT_EQ(trimmed(r), trimmed(full.reduce(modulus)));
    }
  }
}

// Lengths up to 128 use Lagrange, 256 to 2^17 a single inverse NTT, and 2^18 splits once into even
// and odd halves. 256 and 2^17 are the two ends of the middle regime. The split is repeated in the
// extension field with a single modulus.
TEST(FastModularCosetInterpolate, MatchesTheReducedInterpolantInEveryRegime) {
  check_modular_interpolation<BFieldElement>({1, 2, 128, 256, 1u << 17, 1u << 18}, {0, 1, 20, 99});
  check_modular_interpolation<XFieldElement>({1, 4, 128, 256, 2048}, {0, 1, 20, 99});
  check_modular_interpolation<XFieldElement>({1u << 18}, {37});
}

TEST(FastModularCosetInterpolate, EdgeCases) {
  std::mt19937_64 rng(121);
  const std::vector<BFieldElement> values = random_elements<BFieldElement>(64, rng);
  const BFieldElement offset(7);
  // A modulus of degree n or more leaves the full interpolant.
  const BPoly big_modulus = random_poly<BFieldElement>(64, rng);
  // 64 values give degree 63 at most, below the modulus degree of 64, so the reduction has nothing
  // to remove.
  EXPECT_EQ(trimmed(BPoly::fast_modular_coset_interpolate(values, offset, big_modulus)),
            trimmed(BPoly::fast_coset_interpolate(offset, values)));

  const std::vector<BFieldElement> odd_length(255, BFieldElement(1));
  EXPECT_THAT([&] { (void)BPoly::fast_modular_coset_interpolate(odd_length, offset, big_modulus); },
              ThrowsMessage<Panic>("the coset length must be a power of two"));
  // Length zero is refused here, although fast_coset_interpolate accepts it.
  EXPECT_THAT([&] { (void)BPoly::fast_modular_coset_interpolate({}, offset, big_modulus); },
              ThrowsMessage<Panic>("the coset length must be a power of two"));
  // With 64 values the preparation asks for six squares, and the first squaring already reduces by
  // the zero modulus.
  EXPECT_THAT([&] { (void)BPoly::fast_modular_coset_interpolate(values, offset, BPoly()); },
              ThrowsMessage<Panic>("Cannot divide by zero; needed for reduce."));
  // One value needs log2(1) = 0 squares, so no reduction takes place before the shift factor is
  // computed, and the zero modulus is refused there with another message.
  EXPECT_THAT(
      [&] {
        (void)BPoly::fast_modular_coset_interpolate(std::span(values).first(1), offset, BPoly());
      },
      ThrowsMessage<Panic>("cannot compute multiples of zero"));
}

TEST(ModularInterpolation, PreparationAndSuccessiveSquares) {
  std::mt19937_64 rng(131);
  const BPoly modulus = random_poly<BFieldElement>(10, rng);
  const BPoly start = random_poly<BFieldElement>(30, rng);
  EXPECT_FALSE(successive_squares(start, modulus, 0).next().has_value());
  auto one_item = successive_squares(start, modulus, 1);
  // The start has degree 30 and the modulus degree 10, so equal stored lists prove that the first
  // item was not reduced.
  EXPECT_EQ(stored(*one_item.next()), stored(start));  // unreduced
  EXPECT_FALSE(one_item.next().has_value());
  auto squares = successive_squares(start, modulus, 4);
  BPoly expected = start;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::optional<BPoly> item = squares.next();
    ASSERT_TRUE(item.has_value());
    // The iterator reduces after each squaring, while expected grows unreduced through degrees 30,
    // 60, 120 and 240. The two agree only modulo the modulus, so both sides are reduced first.
    EXPECT_EQ(trimmed(item->reduce(modulus)), trimmed(expected.reduce(modulus)));
    expected = expected.multiply(expected);
  }

  const std::size_t n = 32;
  const BFieldElement offset(5);
  const BFieldElement w = *primitive_root_of_unity(n);
  const auto data =
      ModularInterpolationPreprocessingData<BFieldElement>::prepare(n, offset, modulus);
  // 32 = 2^5, so each list has five entries, with exponents 1, 2, 4, 8 and 16; the last is n / 2,
  // the one used to join the halves.
  ASSERT_EQ(data.even_coset_zerofiers.size(), 5u);
  ASSERT_EQ(data.odd_coset_zerofiers.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const uint64_t e = uint64_t{1} << i;
    // offset^(-2^i) x^(2^i) - 1, and the same for offset * w.
    std::vector<BFieldElement> ec(e + 1), oc(e + 1);
    // Only the constant and the top coefficient are set. For i = 0 the even polynomial is x / 5 -
    // 1, which vanishes at the offset 5.
    ec[0] = oc[0] = -BFieldElement::one();
    ec[e] = offset.inverse().mod_pow_u64(e);
    oc[e] = (offset * w).inverse().mod_pow_u64(e);
    // For exponent 16 the direct polynomial exceeds the modulus degree of 10, so equality holds
    // only between remainders.
    EXPECT_EQ(trimmed(data.even_coset_zerofiers[i].reduce(modulus)),
              trimmed(BPoly(ec).reduce(modulus)));
    EXPECT_EQ(trimmed(data.odd_coset_zerofiers[i].reduce(modulus)),
              trimmed(BPoly(oc).reduce(modulus)));
  }
  // The shift factor and tail length depend on the modulus alone, so asking the modulus directly
  // must give the same pair.
  const auto [shift_ntt, tail] = modulus.shift_factor_ntt_with_tail_length();
  EXPECT_EQ(data.shift_factor_ntt, shift_ntt);
  EXPECT_EQ(data.tail_length, tail);
}

}  // namespace
}  // namespace lumera::math
