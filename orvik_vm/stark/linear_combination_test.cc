/*
 * Checks the weight draw and the two weighted sums against independent calculations. The draw is
 * compared with a direct sample and with raw sponge squeezes from identical starting streams,
 * which pins both the split and the transcript state left behind. The sums are compared with their
 * definitions on seeded random values, then with weights whose result is known without the
 * formula, and finally with wrong weight counts, which must panic.
 */
#include "orvik_vm/stark/linear_combination.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::stark {
namespace {

using lumera::math::sample_xfield_element;
using proof_stream::ProofStream;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A stream in some state other than the fresh one.
ProofStream stirred_stream() {
  ProofStream stream;
  stream.enqueue(proof_item::ProofItem{proof_item::CommitmentRoot{
      lumera::tip5::Digest{{BFieldElement(1), BFieldElement(2), BFieldElement(3), BFieldElement(4),
                            BFieldElement(5)}}}});
  return stream;
}

std::vector<XFieldElement> random_values(std::size_t n, std::mt19937_64& rng) {
  std::vector<XFieldElement> values;
  for (std::size_t i = 0; i < n; ++i) values.push_back(sample_xfield_element(rng));
  return values;
}

TEST(LinearCombinationWeights, DrawPositionsAndSqueezeCount) {
  // All three streams start in the same state, so any difference at the end comes from how each
  // one was drawn from.
  ProofStream sampled = stirred_stream();
  ProofStream direct = stirred_stream();
  ProofStream squeezed = stirred_stream();
  const LinearCombinationWeights weights = LinearCombinationWeights::sample(sampled);
  const std::vector<XFieldElement> draws = direct.sample_scalars(474);
  std::vector<BFieldElement> elements;
  // 474 weights of three base elements need 1422 elements; at ten per squeeze that takes 143
  // squeezes, with eight elements left over.
  for (int i = 0; i < 143; ++i) {
    const auto rate = squeezed.sponge.squeeze();
    elements.insert(elements.end(), rate.begin(), rate.end());
  }

  ASSERT_EQ(weights.main.size(), 379u);
  ASSERT_EQ(weights.aux.size(), 88u);
  ASSERT_EQ(weights.quotient_segments.size(), 4u);
  ASSERT_EQ(weights.deep.size(), 3u);
  // Joining the parts in draw order must give back the direct sample, which catches a swapped,
  // overlapping or skipped slice.
  std::vector<XFieldElement> joined = weights.main;
  for (const auto* part : {&weights.aux, &weights.quotient_segments, &weights.deep}) {
    joined.insert(joined.end(), part->begin(), part->end());
  }
  EXPECT_EQ(joined, draws);
  EXPECT_EQ(weights.main[0], XFieldElement(elements[0], elements[1], elements[2]));
  // The last weight is draw 473, so its base elements start at 3 x 473 = 1419.
  EXPECT_EQ(weights.deep[2], XFieldElement(elements[1419], elements[1420], elements[1421]));
  // 143 squeezes, whatever becomes of the squeezed elements; nothing absorbed or stored.
  EXPECT_EQ(sampled.sponge.state, squeezed.sponge.state);
  EXPECT_EQ(sampled.sponge.state, direct.sponge.state);
  // The one item is the root that stirred_stream enqueued.
  EXPECT_EQ(sampled.items.size(), 1u);
}

TEST(CombineQuotientSegments, WeightedSumOfTheSegments) {
  std::mt19937_64 rng(51);
  SegmentPolynomials segments;
  // Unequal lengths, one segment empty.
  const std::size_t lengths[] = {7, 3, 0, 9};
  for (std::size_t k = 0; k < 4; ++k) {
    segments[k] = Polynomial<XFieldElement>(random_values(lengths[k], rng));
  }
  const std::vector<XFieldElement> weights = random_values(4, rng);
  const XFieldElement x = sample_xfield_element(rng);
  XFieldElement expected = XFieldElement::zero();
  // Evaluation is linear, so the combined polynomial's value at x must equal the weighted sum of
  // the segments' values there. A single random point suffices in practice, since distinct
  // polynomials of degree at most 8 agree on at most 8 points.
  for (std::size_t k = 0; k < 4; ++k) expected += weights[k] * segments[k].evaluate(x);
  // The segments are passed as an lvalue to a by-value parameter, so the function consumes a copy
  // and the originals remain usable below.
  EXPECT_EQ(combine_quotient_segments(segments, weights).evaluate(x), expected);

  const std::vector<XFieldElement> first_only = {XFieldElement::one(), XFieldElement::zero(),
                                                 XFieldElement::zero(), XFieldElement::zero()};
  const Polynomial<XFieldElement> s0 = combine_quotient_segments(segments, first_only);
  // The last segment is longer than the first, and its nine coefficients scaled by zero must not
  // raise the degree of the sum.
  EXPECT_EQ(s0.degree(), segments[0].degree());
  EXPECT_EQ(s0.evaluate(x), segments[0].evaluate(x));
  EXPECT_TRUE(
      combine_quotient_segments(segments, std::vector<XFieldElement>(4, XFieldElement::zero()))
          .is_zero());

  // One weight too few and one too many: the check demands equality, not just enough weights.
  for (const std::size_t count : {3, 5}) {
    EXPECT_THAT([&] { (void)combine_quotient_segments(segments, random_values(count, rng)); },
                ThrowsMessage<lumera::Panic>(HasSubstr("one weight per quotient segment")));
  }
}

TEST(SumWeightedDeepCodewords, AgainstTheDefinition) {
  std::mt19937_64 rng(52);
  constexpr std::size_t kN = 5000;  // several pool tasks and a partial last one
  std::vector<std::vector<XFieldElement>> codewords;
  for (int k = 0; k < 3; ++k) codewords.push_back(random_values(kN, rng));
  const std::vector<XFieldElement> weights = random_values(3, rng);

  std::vector<XFieldElement> expected(kN);
  for (std::size_t j = 0; j < kN; ++j) {
    for (std::size_t k = 0; k < 3; ++k) expected[j] += weights[k] * codewords[k][j];
  }
  // The 5000 entries exceed the 4096-element grain, so the sum is split; one thread and eight must
  // both give the serial result.
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    lumera::with_pool_threads(
        threads, [&] { EXPECT_EQ(sum_weighted_deep_codewords(codewords, weights, kN), expected); });
  }

  const std::vector<XFieldElement> first = {XFieldElement::one(), XFieldElement::zero(),
                                            XFieldElement::zero()};
  EXPECT_EQ(sum_weighted_deep_codewords(codewords, first, kN), codewords[0]);

  // With the same codeword in all three places, the sum must be that codeword times the sum of the
  // weights.
  std::vector<XFieldElement> scaled = codewords[1];
  const XFieldElement weight_sum = weights[0] + weights[1] + weights[2];
  for (XFieldElement& v : scaled) v *= weight_sum;
  EXPECT_EQ(sum_weighted_deep_codewords({codewords[1], codewords[1], codewords[1]}, weights, kN),
            scaled);

  // With no codewords nothing lowers n, so the result keeps its four entries, all zero.
  EXPECT_EQ(sum_weighted_deep_codewords({}, {}, 4), std::vector<XFieldElement>(4));
  EXPECT_THAT(
      [&] { (void)sum_weighted_deep_codewords(codewords, std::span(weights).first(2), kN); },
      ThrowsMessage<lumera::Panic>(HasSubstr("one weight per DEEP codeword")));
}

}  // namespace
}  // namespace orvik_vm::stark
