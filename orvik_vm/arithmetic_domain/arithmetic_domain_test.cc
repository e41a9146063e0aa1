/*
 * Pins down ArithmeticDomain against values worked out some other way. Construction, shifting and
 * halving are compared with powers of the generator and with literal field values; evaluate and
 * evaluate_into are compared with evaluate_each at the listed points, so domain_values serves as
 * the reference order for the transforms. Extension and zerofier multiplication are then checked
 * through identities that must hold on and off the domain. Panic tests build some domains directly
 * as aggregates, because from_length refuses the lengths they need. Random inputs come from fixed
 * seeds, so a failing case repeats.
 */
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"

namespace orvik_vm::arithmetic_domain {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Kind = ArithmeticDomainError::Kind;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// Compares elements as canonical integers, so an expected negative constant has to be written as
// kP minus its size.
std::vector<uint64_t> values(std::span<const BFieldElement> elements) {
  std::vector<uint64_t> out;
  for (const auto& e : elements) out.push_back(e.value());
  return out;
}

TEST(ArithmeticDomain, FromLengthTakesTheSubgroupOfThatOrder) {
  // 2^32 is the longest length from_length accepts. The loop checks it by powers alone, since
  // listing that many points would need tens of gigabytes.
  for (uint64_t n : {uint64_t{2}, uint64_t{8}, uint64_t{1} << 20, uint64_t{1} << 32}) {
    SCOPED_TRACE(n);
    const auto domain = ArithmeticDomain::from_length(n);
    ASSERT_TRUE(domain.has_value());
    EXPECT_EQ(domain->offset, BFieldElement::one());
    EXPECT_EQ(domain->length, n);
    // A generator of order exactly n.
    EXPECT_EQ(domain->generator.mod_pow_u64(n), BFieldElement::one());
    // The order divides n once generator^n = 1. As n is a power of two, each smaller divisor of n
    // also divides n / 2, so this one inequality rules them all out. For n = 8 it rejects orders
    // 1, 2 and 4 together.
    EXPECT_NE(domain->generator.mod_pow_u64(n / 2), BFieldElement::one());
  }
  const auto eight = *ArithmeticDomain::from_length(8);
  std::vector<BFieldElement> expected;
  // Takes each power separately, so a slip in the running product behind domain_values cannot be
  // repeated in the expectation.
  for (uint64_t i = 0; i < 8; ++i) expected.push_back(eight.generator.mod_pow_u64(i));
  EXPECT_EQ(eight.domain_values(), expected);

  // Lengths 0 and 1: generator 1; no point, and the single point 1.
  const auto zero = *ArithmeticDomain::from_length(0);
  EXPECT_EQ(zero, (ArithmeticDomain{b(1), b(1), 0}));
  EXPECT_TRUE(zero.domain_values().empty());
  const auto one = *ArithmeticDomain::from_length(1);
  EXPECT_EQ(one, (ArithmeticDomain{b(1), b(1), 1}));
  EXPECT_EQ(values(one.domain_values()), (std::vector<uint64_t>{1}));
}

TEST(ArithmeticDomain, ErrorsAndTheirTexts) {
  struct Case {
    tl::expected<ArithmeticDomain, ArithmeticDomainError> result;
    ArithmeticDomainError error;
    const char* text;
    const char* debug;
  };
  // 2^33 is a power of two but beyond the 2^32 limit, and it reports the same kind and wording as
  // 3. The halving cases cover both lengths below 2, and each error must carry the length that was
  // refused.
  const Case kCases[] = {
      {ArithmeticDomain::from_length(3),
       {Kind::kPrimitiveRootNotSupported, 3},
       "the domain's length must be a power of 2 but was 3",
       "PrimitiveRootNotSupported(3)"},
      {ArithmeticDomain::from_length(uint64_t{1} << 33),
       {Kind::kPrimitiveRootNotSupported, uint64_t{1} << 33},
       "the domain's length must be a power of 2 but was 8589934592",
       "PrimitiveRootNotSupported(8589934592)"},
      {ArithmeticDomain::from_length(1)->halved(),
       {Kind::kTooSmallForHalving, 1},
       "the domain's length must be at least 2 to be halved, but it was 1",
       "TooSmallForHalving(1)"},
      {ArithmeticDomain::from_length(0)->halved(),
       {Kind::kTooSmallForHalving, 0},
       "the domain's length must be at least 2 to be halved, but it was 0",
       "TooSmallForHalving(0)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Must stop the test here: calling error() on a result that holds a value is undefined.
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error(), c.error);
    EXPECT_EQ(c.result.error().to_string(), c.text);
    // The fmt formatter and to_string have to agree, as either may end up in a message.
    EXPECT_EQ(fmt::format("{}", c.result.error()), c.text);
    EXPECT_EQ(c.result.error().debug_string(), c.debug);
  }
}

TEST(ArithmeticDomain, ShiftingAndHalving) {
  const auto eight = *ArithmeticDomain::from_length(8);
  const auto coset = eight.at_offset(b(7));
  EXPECT_EQ(coset, (ArithmeticDomain{b(7), eight.generator, 8}));
  const auto half = coset.halved();
  ASSERT_TRUE(half.has_value());
  // Halving squares the offset as well as the generator: 7 becomes 49, and the squared generator
  // has order 4, matching the new length.
  EXPECT_EQ(*half, (ArithmeticDomain{b(49), eight.generator.square(), 4}));
  // Points i and i + 4 of the coset both square to point i of the halved domain.
  const auto points = coset.domain_values();
  const auto half_points = half->domain_values();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].square(), half_points[i]);
    EXPECT_EQ(points[i + 4].square(), half_points[i]);
    // This is why the squares coincide: g^8 = 1 while g^4 is not 1, so g^4 = -1 and the point four
    // places on is the negated one.
    EXPECT_EQ(points[i + 4], -points[i]);
  }
  // A zero offset collapses all eight points to 0. Listing still succeeds because the order check
  // looks at the generator, which at_offset leaves alone.
  EXPECT_EQ(values(coset.at_offset(b(0)).domain_values()), std::vector<uint64_t>(8, 0));
}

TEST(ArithmeticDomain, ZerofierVanishesExactlyOnTheDomain) {
  const auto four = *ArithmeticDomain::from_length(4);
  // X^4 - 7^4.
  EXPECT_EQ(values(four.at_offset(b(7)).zerofier().coefficients()),
            (std::vector<uint64_t>{BFieldElement::kP - 2401, 0, 0, 0, 1}));
  // Offset zero: X, whatever the length.
  for (uint64_t n : {0, 1, 4}) {
    // The expected {0, 1} is lowest degree first, so it reads 0 + 1 * X. A zero offset is thus a
    // special case: the general formula would give X^4 for length 4.
    EXPECT_EQ(values(ArithmeticDomain::from_length(n)->at_offset(b(0)).zerofier().coefficients()),
              (std::vector<uint64_t>{0, 1}));
  }
  // Length 0: X^0 - 1, the zero polynomial; length 1: X - 1.
  EXPECT_TRUE(ArithmeticDomain::from_length(0)->zerofier().is_zero());
  EXPECT_EQ(values(ArithmeticDomain::from_length(1)->zerofier().coefficients()),
            (std::vector<uint64_t>{BFieldElement::kP - 1, 1}));

  const auto coset = ArithmeticDomain::from_length(16)->at_offset(b(5));
  const auto zerofier = coset.zerofier();
  for (const auto& point : coset.domain_values()) EXPECT_TRUE(zerofier.evaluate(point).is_zero());
  // 25 lies on the coset of 5 only if 25 / 5 = 5 is in the subgroup, that is if 5^16 = 1. But 5^16
  // = 152587890625 is below the modulus and is not 1, so the zerofier must be nonzero there.
  EXPECT_FALSE(zerofier.evaluate(b(5) * b(5)).is_zero());
}

TEST(ArithmeticDomain, ListingChecksThatTheGeneratorHasTheLengthsOrder) {
  const auto eight = *ArithmeticDomain::from_length(8);
  // Here g^4 = -1, so four steps do not close the cycle and listing must panic. Building the
  // aggregate itself raises nothing.
  const ArithmeticDomain too_short{b(3), eight.generator, 4};
  EXPECT_THAT([&] { (void)too_short.domain_values(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("length must be the order of the generator")));
  // g^16 = 1 passes, and every point comes twice.
  const ArithmeticDomain twice{b(3), eight.generator, 16};
  const auto points = twice.domain_values();
  ASSERT_EQ(points.size(), 16u);
  // The check asks for generator^length = 1, not for the exact order, so a multiple of the order
  // gets through and the listing wraps after 8 points.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(points[i], points[i + 8]);
}

// ---- evaluate, low_degree_extension, mul_zerofier_with ----

using lumera::math::XFieldElement;
using lumera::math::testing_support::evaluate_each;
using lumera::math::testing_support::random_elements;
using lumera::math::testing_support::random_poly;
using lumera::math::testing_support::stored;

// The domain's points in the coefficient field.
template <typename FF>
std::vector<FF> points_of(const ArithmeticDomain& domain) {
  std::vector<FF> out;
  // Lifts each base-field point into FF so that reference evaluation runs wholly in the
  // coefficient field; for BFieldElement the conversion changes nothing.
  for (const BFieldElement& x : domain.domain_values()) out.push_back(FF(x));
  return out;
}

// Compares both evaluation entry points with point-by-point evaluation, for one coefficient field
// per call. The grid crosses lengths, offsets and degrees so that both the single-chunk and the
// multi-chunk paths run.
template <typename FF>
void check_evaluate_against_horner() {
  std::mt19937_64 rng(203);
  for (uint64_t n : {uint64_t{1}, uint64_t{8}, uint64_t{32}}) {
    // With offset 1 each chunk weight offset^(k * length) is 1, so a wrong weight would go
    // unnoticed; offset 7 is what exposes it.
    for (const BFieldElement offset : {BFieldElement::one(), b(7)}) {
      const ArithmeticDomain domain = ArithmeticDomain::from_length(n)->at_offset(offset);
      const auto len = static_cast<int64_t>(n);
      // Degrees below, at and several times above the length; spare zeros cost nothing.
      struct Case {
        int64_t degree;
        std::size_t spare_zeros;
      };
      // For length 8 these give no coefficients, then 1, 8, 9 and 30. Eight fill one chunk, nine
      // spill a single coefficient into a second, and thirty make chunks of 8, 8, 8 and 6. Degree
      // -1 is the zero polynomial, stored empty or as 24 zeros.
      for (const Case c :
           {Case{-1, 0}, Case{-1, 3 * n}, Case{0, 0}, Case{len - 1, 0}, Case{len - 1, 3 * n},
            Case{len, 0}, Case{3 * len + 5, 0}, Case{3 * len + 5, 7}}) {
        SCOPED_TRACE(testing::Message() << "length " << n << ", offset " << offset.value()
                                        << ", degree " << c.degree << " + " << c.spare_zeros);
        std::vector<FF> coefficients = stored(random_poly<FF>(c.degree, rng));
        coefficients.resize(coefficients.size() + c.spare_zeros);
        const Polynomial<FF> p(coefficients);
        const std::vector<FF> expected = evaluate_each<FF>(p, points_of<FF>(domain));
        EXPECT_EQ(domain.evaluate(p), expected);
        // In place, over whatever the buffer held.
        std::vector<FF> in_place(n, FF(BFieldElement(99)));
        // Starting from 99 shows up an entry that was left unwritten or added to, notably for the
        // zero polynomial, where each slot must become 0.
        domain.evaluate_into(p, std::span<FF>(in_place));
        EXPECT_EQ(in_place, expected);
        EXPECT_EQ(p.coefficients().size(), coefficients.size());  // left unchanged
      }
    }
  }
}

TEST(ArithmeticDomainEvaluate, EqualsHornerOnTheDomainForAnyDegree) {
  check_evaluate_against_horner<BFieldElement>();
  check_evaluate_against_horner<XFieldElement>();
}

// On this coset X^4 is constant: (7 * g^i)^4 = 7^4 = 2401, because g^4 = 1. The fifth coefficient,
// 5, therefore adds 5 * 2401 = 12005 to each of the four values, which is the weight of chunk 1
// seen in isolation.
TEST(ArithmeticDomainEvaluate, DegreeOfTheLengthAddsOffsetToTheLengthTimesTheTopCoefficient) {
  const ArithmeticDomain domain = ArithmeticDomain::from_length(4)->at_offset(b(7));
  const Polynomial<BFieldElement> low({b(3), b(1), b(4), b(1)});
  std::vector<BFieldElement> c(low.coefficients().begin(), low.coefficients().end());
  c.push_back(b(5));
  const std::vector<BFieldElement> values = domain.evaluate(Polynomial<BFieldElement>(c));
  const std::vector<BFieldElement> points = domain.domain_values();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(values[i], low.evaluate(points[i]) + b(7).mod_pow_u64(4) * b(5));
  }
}

TEST(ArithmeticDomainEvaluate, AbortsOnAnEmptyOrNonPowerOfTwoDomain) {
  // A default domain has length 0. It must panic even for the zero polynomial, where there would
  // be no coefficient to split into chunks.
  const ArithmeticDomain empty;
  EXPECT_THAT([&] { (void)empty.evaluate(Polynomial<BFieldElement>()); },
              ThrowsMessage<lumera::Panic>(HasSubstr("chunk size must be non-zero")));
  EXPECT_THAT([&] { (void)empty.evaluate(Polynomial<XFieldElement>({XFieldElement::one()})); },
              ThrowsMessage<lumera::Panic>(HasSubstr("chunk size must be non-zero")));
  // Three slots for a domain of four points: the size has to match exactly before anything is
  // written as a result.
  std::vector<BFieldElement> short_buffer(3);
  EXPECT_THAT(
      [&] {
        ArithmeticDomain::from_length(4)->evaluate_into(Polynomial<BFieldElement>({b(1)}),
                                                        std::span<BFieldElement>(short_buffer));
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("one value per domain point is needed")));
  // Length 6 can be had only by filling in the fields directly. The generator of 1 does not
  // matter, since evaluate reads just the offset and the length, so the panic comes from the
  // transform.
  const ArithmeticDomain six{b(7), BFieldElement::one(), 6};
  EXPECT_THAT(
      [&] {
        (void)six.evaluate(Polynomial<BFieldElement>({b(1), b(2)}));
      },
      ThrowsMessage<lumera::Panic>(
          HasSubstr("assertion failed: slice_len == 0 || slice_len.is_power_of_two()")));
}

TEST(ArithmeticDomainLowDegreeExtension, KeepsTheCodewordOnTheSameAndAFinerDomain) {
  std::mt19937_64 rng(204);
  const ArithmeticDomain short_domain = ArithmeticDomain::from_length(16)->at_offset(b(7));
  const ArithmeticDomain long_domain = ArithmeticDomain::from_length(64)->at_offset(b(7));
  const std::vector<XFieldElement> codeword = random_elements<XFieldElement>(16, rng);

  // Interpolating and evaluating on the same coset must return the codeword itself, in the same
  // order.
  EXPECT_EQ(short_domain.low_degree_extension<XFieldElement>(codeword, short_domain), codeword);
  const std::vector<XFieldElement> extended =
      short_domain.low_degree_extension<XFieldElement>(codeword, long_domain);
  ASSERT_EQ(extended.size(), 64u);
  std::vector<XFieldElement> every_fourth;
  // 64 / 16 = 4, so point 4i of the long domain is point i of the short one, given equal offsets
  // and a 64th root whose fourth power is the 16th root. The extension has to keep the codeword at
  // those places.
  for (std::size_t i = 0; i < 64; i += 4) every_fourth.push_back(extended[i]);
  EXPECT_EQ(every_fourth, codeword);

  // Onto a shorter domain: the interpolant (degree 15) evaluated in chunks.
  const ArithmeticDomain quarter = ArithmeticDomain::from_length(4)->at_offset(b(3));
  const auto interpolant = Polynomial<XFieldElement>::fast_coset_interpolate(b(7), codeword);
  // The 16 coefficients fold into four chunks of 4 with weights 1, 3^4, 3^8 and 3^12, so this
  // covers extension onto a target shorter than the codeword.
  EXPECT_EQ(short_domain.low_degree_extension<XFieldElement>(codeword, quarter),
            evaluate_each<XFieldElement>(interpolant, points_of<XFieldElement>(quarter)));

  // The codeword's own length decides the interpolation size, not the domain's 16, so twelve
  // values fail although both domains are valid.
  const std::vector<XFieldElement> twelve = random_elements<XFieldElement>(12, rng);
  EXPECT_THAT([&] { (void)short_domain.low_degree_extension<XFieldElement>(twelve, long_domain); },
              ThrowsMessage<lumera::Panic>(
                  HasSubstr("assertion failed: slice_len == 0 || slice_len.is_power_of_two()")));
  // The braces make a default target of length 0; here the interpolation is fine and the
  // evaluation step panics.
  EXPECT_THAT([&] { (void)short_domain.low_degree_extension<XFieldElement>(codeword, {}); },
              ThrowsMessage<lumera::Panic>(HasSubstr("chunk size must be non-zero")));
}

TEST(ArithmeticDomainMulZerofierWith, VanishesOnTheDomainWithTheDegreeRaisedByTheLength) {
  std::mt19937_64 rng(205);
  for (const BFieldElement offset : {BFieldElement::one(), b(7)}) {
    const ArithmeticDomain domain = ArithmeticDomain::from_length(16)->at_offset(offset);
    // Up to degree 15 the shifted copy of p and the scaled copy do not overlap. From 16 on they
    // do: with degree 16, coefficient 16 is p[0] - offset^16 * p[16], so the order in which an
    // in-place update reads and writes matters.
    for (int64_t degree : {0, 5, 15, 16, 40}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset.value() << ", degree " << degree);
      const Polynomial<XFieldElement> p = random_poly<XFieldElement>(degree, rng);
      const Polynomial<XFieldElement> product = domain.mul_zerofier_with(p);
      EXPECT_EQ(product.degree(), degree + 16);
      for (const XFieldElement& v :
           evaluate_each<XFieldElement>(product, points_of<XFieldElement>(domain))) {
        EXPECT_TRUE(v.is_zero());
      }
      // Off the domain: the product of the two values.
      const XFieldElement z = random_elements<XFieldElement>(1, rng)[0];
      XFieldElement z_to_the_16 = z;
      // Four squarings raise z to 2^4 = 16, the domain length; changing that length means changing
      // this count.
      for (int i = 0; i < 4; ++i) z_to_the_16 = z_to_the_16 * z_to_the_16;
      EXPECT_EQ(product.evaluate(z),
                p.evaluate(z) * (z_to_the_16 - XFieldElement(offset.mod_pow_u64(16))));
    }
    // Zero input must stay zero whether it is stored empty or as three zeros. In the second case
    // the product keeps 3 + 16 = 19 stored zeros, and is_zero has to see through them.
    EXPECT_TRUE(domain.mul_zerofier_with(Polynomial<XFieldElement>()).is_zero());
    EXPECT_TRUE(domain.mul_zerofier_with(Polynomial<XFieldElement>(std::vector<XFieldElement>(3)))
                    .is_zero());
  }
  // Offset 1, fewer coefficients than the length: -p below degree n, p shifted above.
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(4);
  // Three coefficients and length 4 give 3 + 4 = 7. Coefficient 3 lies past the end of p and
  // before the shifted copy, so it must be written as 0 explicitly.
  const Polynomial<BFieldElement> product =
      trace.mul_zerofier_with(Polynomial<BFieldElement>({b(1), b(2), b(3)}));
  EXPECT_EQ(stored(product),
            (std::vector<BFieldElement>{-b(1), -b(2), -b(3), b(0), b(1), b(2), b(3)}));
}

}  // namespace
}  // namespace orvik_vm::arithmetic_domain
