#include "orvik_vm/stark/stark.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

#include "lumera/math/b_field_element.h"

namespace orvik_vm::stark {
namespace {

using lumera::math::BFieldElement;

TEST(ProofSetup, DomainsOfThePaddedHeight) {
  struct Case {
    uint64_t padded_height, randomizers, trace, randomized_trace, fri;
  };
  const Case kCases[] = {
      {256, 98, 256, 512, 2048},
      {512, 98, 512, 1024, 4096},
      // More randomizers than rows: the table has R / 2 rows, more than the padded height.
      {256, 300, 512, 1024, 4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "P=" << c.padded_height << " randomizers=" << c.randomizers);
    Stark stark;
    stark.trace_randomizer_count = c.randomizers;
    const auto setup = proof_setup(stark, c.padded_height);
    ASSERT_TRUE(setup.has_value()) << setup.error();
    const ProofDomains& d = setup->domains;
    EXPECT_EQ(d.trace.length, c.trace);
    EXPECT_EQ(d.randomized_trace.length, c.randomized_trace);
    EXPECT_EQ(d.fri.length, c.fri);
    EXPECT_EQ(d.trace.offset, BFieldElement::one());
    EXPECT_EQ(d.randomized_trace.offset, BFieldElement::one());
    EXPECT_EQ(d.quotient.offset, BFieldElement(7));
    EXPECT_EQ(d.fri.offset, BFieldElement(7));
    // Each generator has exactly the order of its domain's length.
    for (const ArithmeticDomain& domain : {d.trace, d.randomized_trace, d.quotient, d.fri}) {
      EXPECT_EQ(domain.generator.mod_pow_u64(domain.length), BFieldElement::one());
      EXPECT_NE(domain.generator.mod_pow_u64(domain.length / 2), BFieldElement::one());
    }
    EXPECT_EQ(d.trace.generator, d.randomized_trace.generator.square());
    // The quotient domain holds the largest constraint degree; for these constraint degrees it
    // is as long as the FRI domain.
    EXPECT_EQ(d.quotient.length,
              std::bit_ceil(static_cast<uint64_t>(stark.max_degree(c.padded_height))));
    EXPECT_GT(static_cast<int64_t>(d.quotient.length), stark.max_degree(c.padded_height));
    EXPECT_EQ(setup->fri.domain, d.fri);
    EXPECT_EQ(setup->fri.expansion_factor, 4u);
    EXPECT_EQ(setup->fri.collinearity_check_count, 80u);
  }
  const auto fixed = proof_setup(Stark{}, 1 << 12);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->domains.quotient.length, fixed->domains.fri.length);
}

TEST(ProofSetup, FriParameterErrorsComeFirst) {
  struct Case {
    uint64_t padded_height, expansion_factor;
    const char* text;
  };
  const Case kCases[] = {
      // F = 4 x 2^31 = 2^33 has no root of unity; F = 4 x 2^30 = 2^32 has one, but FRI's
      // queries index at most 2^31 points, so 2^28 is the largest padded height accepted.
      {uint64_t{1} << 30, 4, "the domain's length must be a power of 2 but was 8589934592"},
      {uint64_t{1} << 29, 4, "the FRI domain must have at most 2^31 points but has 4294967296"},
      {uint64_t{1} << 28, 8, "the FRI domain must have at most 2^31 points but has 4294967296"},
      {256, 3, "the domain's length must be a power of 2 but was 1536"},
      {256, 6, "the domain's length must be a power of 2 but was 3072"},
      {256, 1, "the expansion factor must be greater than 1"},
      {256, 0, "the expansion factor must be greater than 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "P=" << c.padded_height << " e=" << c.expansion_factor);
    Stark stark;
    stark.fri_expansion_factor = c.expansion_factor;
    const auto setup = proof_setup(stark, c.padded_height);
    ASSERT_FALSE(setup.has_value());
    EXPECT_EQ(setup.error().to_string(), c.text);
    EXPECT_TRUE(std::holds_alternative<error::FriParameterError>(setup.error().error));
  }
  const auto largest = proof_setup(Stark{}, uint64_t{1} << 28);
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->domains.fri.length, uint64_t{1} << 31);
}

}  // namespace
}  // namespace orvik_vm::stark
