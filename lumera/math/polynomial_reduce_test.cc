/*
 * Checks the polynomial reductions against schoolbook long division, which serves as the reference
 * throughout. Templated check functions hold the assertions and are run for both the base and the
 * extension field, on operands drawn from generators with fixed seeds. Full reductions must equal
 * the reference remainder, while the chunkwise ones must merely stay congruent, so their results
 * are divided once more before comparing. Further tests pin the layout of the structured
 * multiples, the transform lengths and the panic messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/math/internal/fast_division.h"
#include "lumera/math/internal/test_polynomials.h"
#include "lumera/math/polynomial.h"
#include "lumera/panic.h"

namespace lumera::math {
namespace {

using namespace testing_support;
using testing::ThrowsMessage;

// Two polynomials congruent modulo g give the same list here, which is how the partial reductions
// are compared.
template <typename F>
std::vector<F> long_division_remainder(const Polynomial<F>& f, const Polynomial<F>& g) {
  return trimmed(f.naive_divide(g).second);
}

// Sends each pair through reduce, fast_reduce and fast_remainder. fast_reduce is called directly,
// so it also meets dividends that reduce would not pass to it, such as degree 512 over 128.
template <typename F>
void check_reductions_against_long_division() {
  std::mt19937_64 rng(31);
  struct Case {
    int64_t modulus_degree, dividend_degree;
  };
  // Around the switch at 4d and around the NTT lengths of d = 128 and 129.
  const Case kCases[] = {{1, 4},     {1, 5},      {1, 300},    {5, 20},     {5, 21},     {5, 2000},
                         {64, 256},  {64, 257},   {128, 512},  {128, 513},  {128, 5000}, {129, 516},
                         {129, 517}, {129, 3000}, {300, 1201}, {300, 9000}, {17, 255},   {17, 256},
                         {17, 257},  {700, 2800}, {700, 2801}, {500, 990}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "deg modulus " << c.modulus_degree << ", deg dividend " << c.dividend_degree);
    const Polynomial<F> g = random_poly<F>(c.modulus_degree, rng);
    const Polynomial<F> f = random_poly<F>(c.dividend_degree, rng);
    const Polynomial<F> long_division = f.naive_divide(g).second;
    const std::vector<F> expected = trimmed(long_division);
    const Polynomial<F> reduced = f.reduce(g);
    EXPECT_LT(reduced.degree(), g.degree());
    EXPECT_EQ(trimmed(reduced), expected);
    EXPECT_EQ(trimmed(f.fast_reduce(g)), expected);
    // The quasi-linear remainder is long division's, stored length included.
    EXPECT_EQ(stored(internal::fast_remainder(f, g)), stored(long_division));
  }
}

TEST(Reduce, MatchesLongDivisionInBothFields) {
  check_reductions_against_long_division<BFieldElement>();
  check_reductions_against_long_division<XFieldElement>();
}

TEST(Reduce, EdgeCases) {
  using BPoly = Polynomial<BFieldElement>;
  std::mt19937_64 rng(2);
  const BPoly f = random_poly<BFieldElement>(600, rng);
  // The second constant stores a zero above its degree, so a test on stored length instead of
  // degree would miss that it is constant.
  for (const BPoly& constant : {BPoly(std::vector{BFieldElement(5)}),
                                BPoly(std::vector{BFieldElement(3), BFieldElement()})}) {
    EXPECT_TRUE(f.reduce(constant).coefficients().empty());
    EXPECT_TRUE(f.fast_reduce(constant).coefficients().empty());
  }
  // A dividend of lower degree comes back with its trailing zeros.
  std::vector<BFieldElement> low = stored(random_poly<BFieldElement>(3, rng));
  // Nine stored entries are more than the six of the modulus, yet the degree stays 3, so both
  // calls must take the early return.
  low.resize(9);
  const BPoly modulus = random_poly<BFieldElement>(5, rng);
  EXPECT_EQ(stored(BPoly(low).reduce(modulus)), low);
  EXPECT_EQ(stored(BPoly(low).fast_reduce(modulus)), low);

  EXPECT_THAT([&] { (void)f.reduce(BPoly()); },
              ThrowsMessage<Panic>("Cannot divide by zero; needed for reduce."));
  // The text differs from that of reduce because fast_reduce has no zero check of its own; the
  // panic comes from the structured multiple it asks for.
  EXPECT_THAT([&] { (void)f.fast_reduce(BPoly(std::vector{BFieldElement()})); },
              ThrowsMessage<Panic>("cannot compute multiples of zero"));
  EXPECT_THAT([&] { (void)BPoly().shift_factor_ntt_with_tail_length(); },
              ThrowsMessage<Panic>("cannot compute multiples of zero"));
}

template <typename F>
void check_structured_multiples() {
  std::mt19937_64 rng(41);
  struct Case {
    int64_t degree;
    std::size_t n;
  };
  // Both ways of computing the series inverse: short series or small moduli, and long ones.
  const Case kCases[] = {{1, 1}, {1, 256}, {7, 7}, {7, 22}, {50, 151}, {100, 1000}, {300, 512}};
  // Newton's iteration needs both a degree and a term count above 64: {100, 1000} has 901 terms
  // and {300, 512} has 213. The other cases use the direct recurrence.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "degree " << c.degree << ", n " << c.n);
    const Polynomial<F> f = random_poly<F>(c.degree, rng);
    const Polynomial<F> m = f.structured_multiple_of_degree(c.n);
    // Fatal on failure, because the next line indexes position n.
    ASSERT_EQ(m.coefficients().size(), c.n + 1);
    EXPECT_EQ(m.coefficients()[c.n], F::one());
    // x^n - (x^n mod f), by long division.
    std::vector<F> expected(c.n + 1);
    expected[c.n] = F::one();
    // The reference is unique: two monic multiples of degree n with no other terms from deg f
    // upwards differ by a multiple of f of lower degree than f, which is zero.
    const std::vector<F> rem = long_division_remainder(Polynomial<F>::x_to_the(c.n), f);
    for (std::size_t i = 0; i < rem.size(); ++i) expected[i] = -rem[i];
    EXPECT_EQ(stored(m), expected);
    EXPECT_TRUE(m.naive_divide(f).second.is_zero());
  }
  // Of degree deg f: f divided by its leading coefficient.
  const Polynomial<F> f = random_poly<F>(6, rng);
  // With n equal to the degree, the series has a single term, the inverse of the leading
  // coefficient.
  const F lead_inv = f.leading_coefficient()->inverse();
  std::vector<F> monic = stored(f);
  for (F& e : monic) e *= lead_inv;
  EXPECT_EQ(stored(f.structured_multiple_of_degree(6)), monic);
  // Of a constant c: c^-1 x^n.
  const F c = random_element<F>(rng);
  std::vector<F> expected(5);
  expected[4] = c.inverse();
  EXPECT_EQ(stored(Polynomial<F>(std::vector{c}).structured_multiple_of_degree(4)), expected);
  EXPECT_THAT([&] { (void)f.structured_multiple_of_degree(5); },
              ThrowsMessage<Panic>("cannot compute multiple of smaller degree."));
  EXPECT_THAT([&] { (void)Polynomial<F>().structured_multiple_of_degree(5); },
              ThrowsMessage<Panic>("cannot compute multiples of zero"));
}

TEST(StructuredMultiple, IsTheMonicMultipleWithAGapInBothFields) {
  check_structured_multiples<BFieldElement>();
  check_structured_multiples<XFieldElement>();
}

TEST(ShiftFactor, LengthsAndTails) {
  using BPoly = Polynomial<BFieldElement>;
  const BFieldElement a(3);
  // x - a: the multiple is x^256 - a^256, whose tail's NTT is the constant -a^256.
  const auto [linear_ntt, linear_tail] =
      BPoly(std::vector{-a, BFieldElement::one()}).shift_factor_ntt_with_tail_length();
  EXPECT_EQ(linear_ntt, std::vector<BFieldElement>(256, -a.mod_pow_u64(256)));
  EXPECT_EQ(linear_tail, 1u);
  // A monomial: the multiple is x^N itself.
  const auto [monomial_ntt, monomial_tail] =
      BPoly::x_to_the(200).shift_factor_ntt_with_tail_length();
  // Twice the degree is 400, which rounds up to a transform of 512; the tail is zero, and so is
  // its transform.
  EXPECT_EQ(monomial_ntt, std::vector<BFieldElement>(512));
  EXPECT_EQ(monomial_tail, 1u);
  std::mt19937_64 rng(5);
  struct Case {
    int64_t degree;
    std::size_t length;
  };
  // Pairs on both sides of a doubling: degree 128 needs exactly 256, while 129 needs 258 and so
  // gets 512. Degree 1 shows the lower bound of 256.
  for (const Case& c :
       {Case{1, 256}, Case{128, 256}, Case{129, 512}, Case{256, 512}, Case{257, 1024}}) {
    SCOPED_TRACE(testing::Message() << "degree " << c.degree);
    const BPoly f = random_poly<BFieldElement>(c.degree, rng);
    const auto [shift_ntt, tail] = f.shift_factor_ntt_with_tail_length();
    EXPECT_EQ(shift_ntt.size(), c.length);
    EXPECT_GE(tail, 1u);
    // The tail is a remainder modulo f, so it has at most deg f coefficients.
    EXPECT_LE(tail, static_cast<std::size_t>(c.degree));
  }
}

// Uses one modulus of degree 40, giving a transform length of 256 and a structured multiple of
// degree 121, with dividends of growing length.
template <typename F>
void check_chunkwise_reductions() {
  std::mt19937_64 rng(51);
  const Polynomial<F> f = random_poly<F>(40, rng);
  const auto [shift_ntt, tail] = f.shift_factor_ntt_with_tail_length();
  const std::size_t n = shift_ntt.size();
  const Polynomial<F> multiple = f.structured_multiple_of_degree(3 * 40 + 1);
  // Lengths up to n need no folding, n + 1 needs the first round, and the last two need several.
  // With a tail of 40, each round folds 216 coefficients, so 3n + 17 = 785 takes three.
  for (std::size_t len : {std::size_t{10}, n - 1, n, n + 1, 3 * n + 17, 20 * n}) {
    SCOPED_TRACE(testing::Message() << len << " stored coefficients");
    std::vector<F> c = random_elements<F>(len, rng);
    const Polynomial<F> g(c);
    const Polynomial<F> by_ntt = g.reduce_by_ntt_friendly_modulus(shift_ntt, tail);
    // Stored sizes are checked, not degrees: the window comes back whole, even if its top
    // coefficients are zero.
    EXPECT_EQ(by_ntt.coefficients().size(), len <= n ? len : n);
    if (len <= n) {
      EXPECT_EQ(stored(by_ntt), c);
    }
    EXPECT_EQ(long_division_remainder(by_ntt, f), long_division_remainder(g, f));

    const Polynomial<F> by_multiple = g.reduce_by_structured_multiple(multiple);
    // 121 is the degree of the multiple; shorter inputs come back at their own length.
    EXPECT_EQ(by_multiple.coefficients().size(), std::min<std::size_t>(len, 121));
    EXPECT_EQ(long_division_remainder(by_multiple, f), long_division_remainder(g, f));
  }
}

TEST(ChunkwiseReduction, KeepsTheRemainderInBothFields) {
  check_chunkwise_reductions<BFieldElement>();
  check_chunkwise_reductions<XFieldElement>();
}

TEST(ChunkwiseReduction, RefusesBadArguments) {
  using BPoly = Polynomial<BFieldElement>;
  // Must be at least as long as the transform: shorter inputs are returned before the tail length
  // is checked, and the last NTT case would not panic.
  const BPoly g(std::vector<BFieldElement>(600, BFieldElement(1)));
  const std::vector<BFieldElement> three(3), four(4);
  EXPECT_THAT([&] { (void)g.reduce_by_ntt_friendly_modulus(three, 1); },
              ThrowsMessage<Panic>("assertion failed: domain_length.is_power_of_two()"));
  // An empty transform has length zero, which is not a power of two, so the same check catches it.
  EXPECT_THAT([&] { (void)g.reduce_by_ntt_friendly_modulus({}, 1); },
              ThrowsMessage<Panic>("assertion failed: domain_length.is_power_of_two()"));
  EXPECT_THAT([&] { (void)g.reduce_by_ntt_friendly_modulus(four, 4); },
              ThrowsMessage<Panic>("attempt to divide by zero"));

  const auto poly = [](std::initializer_list<uint64_t> v) {
    std::vector<BFieldElement> c;
    for (uint64_t x : v) c.emplace_back(x);
    return BPoly(std::move(c));
  };
  struct Case {
    BPoly multiple;
    const char* message;
  };
  // {0, 0} is the zero polynomial despite its two entries. {1, 1, 1} is monic, but its x term sits
  // directly below x^2, so there is no gap and a round would fold nothing.
  const Case kCases[] = {{poly({5}), "multiple must not be constant"},
                         {poly({0, 0}), "cannot reduce by zero"},
                         {poly({1, 2}), "multiple must be monic"},
                         {poly({1, 1, 1}), "attempt to divide by zero"}};
  for (const Case& c : kCases) {
    EXPECT_THAT([&] { (void)g.reduce_by_structured_multiple(c.multiple); },
                ThrowsMessage<Panic>(c.message));
  }
}

}  // namespace
}  // namespace lumera::math
