#include "orvik_vm/stark/prover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::sample_xfield_element;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

ArithmeticDomain coset(uint64_t length) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
}

std::vector<XFieldElement> lifted(const std::vector<BFieldElement>& values) {
  std::vector<XFieldElement> out;
  for (const BFieldElement& v : values) out.emplace_back(v);
  return out;
}

TEST(DeepCodeword, KnownCodewords) {
  const ArithmeticDomain domain = coset(64);
  std::mt19937_64 rng(53);
  const XFieldElement z = sample_xfield_element(rng);
  const XFieldElement y = sample_xfield_element(rng);
  // f(X) = X at z: (x - z) / (x - z) = 1 everywhere.
  EXPECT_EQ(Prover::deep_codeword(lifted(domain.domain_values()), domain, z, z),
            std::vector<XFieldElement>(64, XFieldElement::one()));
  // A constant at its own value: all zeros.
  EXPECT_EQ(Prover::deep_codeword(std::vector<XFieldElement>(64, y), domain, z, y),
            std::vector<XFieldElement>(64, XFieldElement::zero()));
}

TEST(DeepCodeword, IsTheCodewordOfTheQuotientPolynomial) {
  std::mt19937_64 rng(54);
  constexpr std::size_t kLength = 8192;  // several pool tasks
  const ArithmeticDomain domain = coset(kLength);
  std::vector<XFieldElement> coefficients;
  for (int i = 0; i < 100; ++i) coefficients.push_back(sample_xfield_element(rng));
  const Polynomial<XFieldElement> f(coefficients);
  const XFieldElement z = sample_xfield_element(rng);
  const XFieldElement fz = f.evaluate(z);

  // (f - f(z)) / (X - z) by long division.
  coefficients[0] -= fz;
  const auto [quotient, remainder] =
      Polynomial<XFieldElement>(coefficients)
          .naive_divide(Polynomial<XFieldElement>({-z, XFieldElement::one()}));
  ASSERT_TRUE(remainder.is_zero());
  const std::vector<XFieldElement> expected = domain.evaluate(quotient);

  const std::vector<XFieldElement> codeword = domain.evaluate(f);
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    lumera::with_pool_threads(
        threads, [&] { EXPECT_EQ(Prover::deep_codeword(codeword, domain, z, fz), expected); });
  }
}

TEST(DeepCodeword, ViolatedInvariants) {
  const ArithmeticDomain domain = coset(16);
  const std::vector<XFieldElement> short_codeword(15, XFieldElement::one());
  EXPECT_THAT(
      [&] { (void)Prover::deep_codeword(short_codeword, domain, XFieldElement::one(), {}); },
      ThrowsMessage<lumera::Panic>(HasSubstr("the codeword must have the domain's length")));
  // A point on the domain.
  const XFieldElement on_domain(domain.offset * domain.generator.mod_pow_u64(3));
  EXPECT_THAT(
      [&] { (void)Prover::deep_codeword(std::vector<XFieldElement>(16), domain, on_domain, {}); },
      ThrowsMessage<lumera::Panic>(HasSubstr("Cannot invert the zero element")));
}

}  // namespace
}  // namespace orvik_vm::stark
