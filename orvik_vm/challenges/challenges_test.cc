/*
 * Checks the derived challenges against polynomials written out term by term, and the sampled ones
 * against the input vector. Entries are read both by ChallengeId and by number, which ties the
 * enum order to the fixed positions 59 to 62. The remaining tests cover empty claims, which
 * entries depend on which, and the two panics.
 */
#include "orvik_vm/challenges/challenges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"

namespace orvik_vm::challenges {
namespace {

using lumera::math::BFieldElement;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

std::vector<XFieldElement> random_xfes(std::size_t n, std::mt19937_64& rng) {
  std::vector<XFieldElement> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(lumera::math::sample_xfield_element(rng));
  return out;
}

// c^n + s_1 c^(n-1) + ... + s_n, each power taken on its own.
XFieldElement closed_form(const std::vector<BFieldElement>& symbols, const XFieldElement& c) {
  // Works without a running accumulator, so it does not share the step order of the code under
  // test. With no symbols just c^0 = 1 remains, the initial value.
  const std::size_t n = symbols.size();
  XFieldElement sum = c.mod_pow_u64(n);
  for (std::size_t i = 0; i < n; ++i) sum += c.mod_pow_u64(n - 1 - i) * symbols[i];
  return sum;
}

TEST(Challenges, DerivedEntriesAgainstTheirClosedForms) {
  std::mt19937_64 rng(47);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const auto sampled = random_xfes(Challenges::kSampleCount, rng);
    proof::Claim claim;
    for (auto& d : claim.program_digest.values) d = lumera::math::sample_bfield_element(rng);
    // Round 0 leaves input and output empty; round 3 has 9 and 3 symbols. The lengths differ from
    // round 1 on, so swapping the two lists would be noticed.
    for (int i = 0; i < round * 3; ++i)
      claim.input.push_back(lumera::math::sample_bfield_element(rng));
    for (int i = 0; i < round; ++i)
      claim.output.push_back(lumera::math::sample_bfield_element(rng));

    const Challenges challenges(sampled, claim);
    // Sampled values must land at the index they had in the vector, since the derived entries pick
    // theirs by position.
    for (std::size_t i = 0; i < Challenges::kSampleCount; ++i) EXPECT_EQ(challenges[i], sampled[i]);

    EXPECT_EQ(challenges[ChallengeId::StandardInputTerminal], closed_form(claim.input, sampled[1]));
    EXPECT_EQ(challenges[59], closed_form(claim.input, sampled[1]));
    EXPECT_EQ(challenges[60], closed_form(claim.output, sampled[2]));
    std::vector<BFieldElement> lookup;
    for (uint8_t v : lumera::tip5::TIP5_LOOKUP) lookup.push_back(BFieldElement(uint64_t{v}));
    EXPECT_EQ(challenges[61], closed_form(lookup, sampled[54]));
    const std::vector<BFieldElement> digest(claim.program_digest.values.begin(),
                                            claim.program_digest.values.end());
    EXPECT_EQ(challenges[62], closed_form(digest, sampled[0]));
  }
}

TEST(Challenges, SmallCasesByHand) {
  std::mt19937_64 rng(7);
  auto sampled = random_xfes(Challenges::kSampleCount, rng);
  proof::Claim claim;
  // Empty input and output give 1.
  const Challenges empty(sampled, claim);
  EXPECT_EQ(empty[59], XFieldElement::one());
  EXPECT_EQ(empty[60], XFieldElement::one());

  // [a, b] gives c^2 + a c + b: the first symbol carries the higher power.
  const BFieldElement a(5), b(11);
  claim.input = {a, b};
  const XFieldElement c = sampled[1];
  // With a = 5 and b = 11 this is c^2 + 5c + 11; swapping the symbols would give c^2 + 11c + 5.
  EXPECT_EQ(Challenges(sampled, claim)[59], c * c + c * a + XFieldElement(b));

  // Entry 61 follows entry 54 only.
  const auto other = random_xfes(Challenges::kSampleCount, rng);
  // All sampled values differ from the first set except number 54, and the claim now has input.
  // Entry 61 staying equal shows that neither the other samples nor the claim feed into it.
  auto changed = other;
  changed[54] = sampled[54];
  EXPECT_EQ(Challenges(changed, claim)[61], empty[61]);
  EXPECT_NE(Challenges(other, claim)[61], empty[61]);

  EXPECT_EQ(empty[ChallengeId::CompressedProgramDigest], empty[62]);
  // 63 is the first index past the end, so this pins the exact bound.
  EXPECT_THAT([&] { (void)empty[63]; },
              ThrowsMessage<lumera::Panic>(HasSubstr("challenge index out of range")));
}

TEST(Challenges, NeedsExactlyFiftyNineSampledValues) {
  std::mt19937_64 rng(3);
  // 58 and 60 sit on either side of the required count, so neither a short nor a long vector may
  // pass.
  for (std::size_t n : {std::size_t{0}, std::size_t{58}, std::size_t{60}}) {
    SCOPED_TRACE(n);
    EXPECT_THAT([&] { (void)Challenges(random_xfes(n, rng), proof::Claim{}); },
                ThrowsMessage<lumera::Panic>(HasSubstr(fmt::format("left: 59\n right: {}", n))));
  }
}

}  // namespace
}  // namespace orvik_vm::challenges
