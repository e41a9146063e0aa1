#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumera/panic.h"

namespace orvik_vm::arithmetic_domain {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Kind = ArithmeticDomainError::Kind;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

std::vector<uint64_t> values(std::span<const BFieldElement> elements) {
  std::vector<uint64_t> out;
  for (const auto& e : elements) out.push_back(e.value());
  return out;
}

TEST(ArithmeticDomain, FromLengthTakesTheSubgroupOfThatOrder) {
  for (uint64_t n : {uint64_t{2}, uint64_t{8}, uint64_t{1} << 20, uint64_t{1} << 32}) {
    SCOPED_TRACE(n);
    const auto domain = ArithmeticDomain::from_length(n);
    ASSERT_TRUE(domain.has_value());
    EXPECT_EQ(domain->offset, BFieldElement::one());
    EXPECT_EQ(domain->length, n);
    // A generator of order exactly n.
    EXPECT_EQ(domain->generator.mod_pow_u64(n), BFieldElement::one());
    EXPECT_NE(domain->generator.mod_pow_u64(n / 2), BFieldElement::one());
  }
  const auto eight = *ArithmeticDomain::from_length(8);
  std::vector<BFieldElement> expected;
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
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error(), c.error);
    EXPECT_EQ(c.result.error().to_string(), c.text);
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
  EXPECT_EQ(*half, (ArithmeticDomain{b(49), eight.generator.square(), 4}));
  // Points i and i + 4 of the coset both square to point i of the halved domain.
  const auto points = coset.domain_values();
  const auto half_points = half->domain_values();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].square(), half_points[i]);
    EXPECT_EQ(points[i + 4].square(), half_points[i]);
    EXPECT_EQ(points[i + 4], -points[i]);
  }
  EXPECT_EQ(values(coset.at_offset(b(0)).domain_values()), std::vector<uint64_t>(8, 0));
}

TEST(ArithmeticDomain, ZerofierVanishesExactlyOnTheDomain) {
  const auto four = *ArithmeticDomain::from_length(4);
  // X^4 - 7^4.
  EXPECT_EQ(values(four.at_offset(b(7)).zerofier().coefficients()),
            (std::vector<uint64_t>{BFieldElement::kP - 2401, 0, 0, 0, 1}));
  // Offset zero: X, whatever the length.
  for (uint64_t n : {0, 1, 4}) {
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
  EXPECT_FALSE(zerofier.evaluate(b(5) * b(5)).is_zero());
}

TEST(ArithmeticDomain, ListingChecksThatTheGeneratorHasTheLengthsOrder) {
  const auto eight = *ArithmeticDomain::from_length(8);
  const ArithmeticDomain too_short{b(3), eight.generator, 4};
  EXPECT_THAT([&] { (void)too_short.domain_values(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("length must be the order of the generator")));
  // g^16 = 1 passes, and every point comes twice.
  const ArithmeticDomain twice{b(3), eight.generator, 16};
  const auto points = twice.domain_values();
  ASSERT_EQ(points.size(), 16u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(points[i], points[i + 8]);
}

}  // namespace
}  // namespace orvik_vm::arithmetic_domain
