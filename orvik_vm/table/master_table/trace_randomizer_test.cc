/*
 * Pins down how randomizers are derived from seeds and how they enter the column interpolants. The
 * seed tests rebuild the expected streams by hand from the seed bytes and compare sample by
 * sample, so a change in keying or draw order shows up. The interpolant tests compare the direct
 * construction with the general polynomial routines, and the barycentric value with Horner's rule
 * on the same coefficients.
 */
#include "orvik_vm/table/master_table/trace_randomizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_vm::table::master_table {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::sample_bfield_element;
using lumera::math::sample_xfield_element;
using lumera::math::testing_support::evaluate_each;
using lumera::math::testing_support::random_elements;
using lumera::math::testing_support::random_poly;
using orvik_air::table::kNumAuxColumns;
using orvik_air::table::kNumMainColumns;

// Larger than the 64-row trace domain used below, so the subtracted low part and the added high
// part of the blinding overlap.
constexpr std::size_t kRandomizerCount = 98;

// Byte i is first + 5 * i modulo 256. The 32 bytes are distinct because 5 is odd, so a byte
// altered or read at the wrong position is noticed.
RandomizerSeed test_seed(uint8_t first) {
  RandomizerSeed seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(first + 5 * i);
  return seed;
}

TEST(ColumnSeed, AddsTheIndexBytesWithoutCarry) {
  const RandomizerSeed seed = test_seed(0x10);
  struct Case {
    std::size_t column;
    uint8_t byte0, byte1;
  };
  // Byte 1 of the seed is 0x15. Index 256 has low byte 0 and high byte 1, so only byte 1 moves, to
  // 0x16; 379 = 256 + 123 moves both; 87 moves only byte 0.
  for (const Case c : {Case{0, 0x10, 0x15}, Case{256, 0x10, 0x16}, Case{379, 0x10 + 123, 0x16},
                       Case{87, 0x10 + 87, 0x15}}) {
    SCOPED_TRACE(c.column);
    RandomizerSeed expected = seed;
    expected[0] = c.byte0;
    expected[1] = c.byte1;
    // Compares whole seeds, so the bytes from 2 on must be unchanged.
    EXPECT_EQ(column_seed(seed, c.column), expected);
  }
  RandomizerSeed wrapping = seed;
  // 0xFF + 1 wraps to 0x00, while byte 1 is expected to stay 0x15: a carry would make it 0x16.
  wrapping[0] = 0xFF;
  RandomizerSeed expected = seed;
  expected[0] = 0x00;
  EXPECT_EQ(column_seed(wrapping, 1), expected);
}

TEST(TraceRandomizer, IsAFunctionOfTheSeedAndTheColumn) {
  const RandomizerSeed main_seed = test_seed(3);
  std::vector<XFieldElement> random_column(8);
  // Filling the random column is how the aux seed is obtained. The seed is drawn after the
  // column's samples, so the column's length influences it.
  const RandomizerSeed aux_seed = fill_random_aux_column(main_seed, kNumMainColumns, random_column);
  const auto main5 =
      trace_randomizer_for_column<BFieldElement>(main_seed, 5, kNumMainColumns, kRandomizerCount);
  EXPECT_EQ(main5.coefficients().size(), kRandomizerCount);
  // The same on every call and on every thread.
  std::vector<Polynomial<BFieldElement>> again(16);
  lumera::parallel_for(0, again.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) {
      again[i] = trace_randomizer_for_column<BFieldElement>(main_seed, 5, kNumMainColumns,
                                                            kRandomizerCount);
    }
  });
  // The lengths are checked before the values because the three-iterator std::equal below reads as
  // many entries of main5 as p has.
  for (const auto& p : again) EXPECT_EQ(p.coefficients().size(), kRandomizerCount);
  for (const auto& p : again) {
    EXPECT_TRUE(
        std::equal(p.coefficients().begin(), p.coefficients().end(), main5.coefficients().begin()));
  }
  // Another column differs.
  const auto main6 =
      trace_randomizer_for_column<BFieldElement>(main_seed, 6, kNumMainColumns, kRandomizerCount);
  // Comparing the first coefficient is enough to show that the streams differ.
  EXPECT_NE(main6.coefficients()[0], main5.coefficients()[0]);
  // The aux table's column 5, under the seed the aux table derives from the main seed, differs
  // from main column 5; under the main seed itself it would start with the same sample.
  const auto aux5 =
      trace_randomizer_for_column<XFieldElement>(aux_seed, 5, kNumAuxColumns, kRandomizerCount);
  EXPECT_EQ(aux5.coefficients().size(), kRandomizerCount);
  // An extension-field sample is compared through its first base-field component, the part that
  // would coincide if both tables used one seed.
  EXPECT_NE(aux5.coefficients()[0].coefficients[0], main5.coefficients()[0]);
  const auto aux5_under_main_seed =
      trace_randomizer_for_column<XFieldElement>(main_seed, 5, kNumAuxColumns, kRandomizerCount);
  // Shows the coincidence itself: equal seed and index give equal first values despite the
  // different field, so the separate aux seed is what keeps the two apart.
  EXPECT_EQ(aux5_under_main_seed.coefficients()[0].coefficients[0], main5.coefficients()[0]);
  // The first coefficient is the stream's first sample.
  lumera::chacha::ChaChaStream stream = lumera::chacha::chacha12(column_seed(main_seed, 5));
  // Opens the stream again by hand, which fixes that no words are skipped before the first
  // coefficient.
  EXPECT_EQ(main5.coefficients()[0], sample_bfield_element(stream));

  // An index equal to the column count is the smallest one that must be refused.
  EXPECT_THAT(
      [&] {
        (void)trace_randomizer_for_column<BFieldElement>(main_seed, kNumMainColumns,
                                                         kNumMainColumns, kRandomizerCount);
      },
      testing::ThrowsMessage<lumera::Panic>(
          testing::HasSubstr("assertion failed: idx < Self::NUM_COLUMNS")));
  EXPECT_THAT(
      [&] {
        (void)trace_randomizer_for_column<XFieldElement>(aux_seed, kNumAuxColumns, kNumAuxColumns,
                                                         kRandomizerCount);
      },
      testing::ThrowsMessage<lumera::Panic>(
          testing::HasSubstr("assertion failed: idx < Self::NUM_COLUMNS")));
}

TEST(RandomAuxColumn, IsDrawnFromMainColumn379AndFollowedByAFreshSeed) {
  const RandomizerSeed seed = test_seed(200);
  std::vector<XFieldElement> column(256);
  const RandomizerSeed aux_seed = fill_random_aux_column(seed, kNumMainColumns, column);
  // Byte 0 of the generator's seed is 200 + 123 = 67 mod 256, byte 1 one more.
  RandomizerSeed generator_seed = seed;
  // 200 + 123 = 323, which is 67 modulo 256; the carry is dropped. Writing the byte out avoids
  // relying on column_seed for the expectation.
  generator_seed[0] = 67;
  generator_seed[1] = static_cast<uint8_t>(seed[1] + 1);
  lumera::chacha::ChaChaStream stream = lumera::chacha::chacha12(generator_seed);
  // This loop also advances the stream past the column's samples, so it must run before the seed
  // bytes are read from the same stream.
  for (const XFieldElement& value : column) EXPECT_EQ(value, sample_xfield_element(stream));
  RandomizerSeed expected;
  // One 32-bit word is used up per seed byte and just its low byte is kept.
  for (uint8_t& byte : expected) byte = static_cast<uint8_t>(stream.next_u32());
  EXPECT_EQ(aux_seed, expected);
  // A seed drawn from the stream, not a copy of the main seed, and a function of the main seed.
  EXPECT_NE(aux_seed, seed);
  std::vector<XFieldElement> other_column(256);
  const RandomizerSeed other =
      fill_random_aux_column(test_seed(201), kNumMainColumns, other_column);
  EXPECT_NE(other, aux_seed);
  EXPECT_NE(other_column, column);
  // A second call with the same seed must repeat both outputs, the column and the returned seed.
  std::vector<XFieldElement> same_column(256);
  EXPECT_EQ(fill_random_aux_column(seed, kNumMainColumns, same_column), aux_seed);
  EXPECT_EQ(same_column, column);
}

template <typename FF>
void check_randomized_interpolant(uint64_t offset) {
  SCOPED_TRACE(offset);
  std::mt19937_64 rng(104);
  const ArithmeticDomain trace =
      ArithmeticDomain::from_length(64)->at_offset(BFieldElement(offset));
  const std::vector<FF> column = random_elements<FF>(64, rng);
  // Degree 97, hence 98 coefficients.
  const Polynomial<FF> randomizer = random_poly<FF>(kRandomizerCount - 1, rng);
  const Polynomial<FF> p = randomized_column_interpolant<FF>(trace, column, randomizer);

  // The randomizer's top term X^97 times X^64 gives degree 161, so the polynomial has 162
  // coefficients.
  EXPECT_EQ(p.degree(), 64 + 97);
  // The column on the trace domain.
  std::vector<FF> points;
  for (const BFieldElement& x : trace.domain_values()) points.push_back(FF(x));
  // The blinding term vanishes on the trace domain, so the values there must be the column itself,
  // in row order.
  EXPECT_EQ(evaluate_each<FF>(p, points), column);
  // The coset interpolation plus the zerofier product, by the general routines.
  const Polynomial<FF> general = Polynomial<FF>::fast_coset_interpolate(trace.offset, column) +
                                 trace.mul_zerofier_with(randomizer);
  // The four-iterator form also requires equal lengths, so extra trailing zeros would fail as
  // well.
  EXPECT_TRUE(std::equal(p.coefficients().begin(), p.coefficients().end(),
                         general.coefficients().begin(), general.coefficients().end()));

  // Outside the trace domain, the barycentric value equals Horner's.
  const std::vector<BFieldElement> trace_points = trace.domain_values();
  for (int trial = 0; trial < 3; ++trial) {
    const XFieldElement z = random_elements<XFieldElement>(1, rng)[0];
    std::vector<XFieldElement> weights;
    XFieldElement weight_sum;
    for (const BFieldElement& x : trace_points) {
      // Weight i is x_i * (z - x_i)^-1, kept in the order of the trace points because value i is
      // paired with weight i. The running sum is inverted below to give the normaliser.
      weights.push_back((z - XFieldElement(x)).inverse() * x);
      weight_sum += weights.back();
    }
    XFieldElement z_to_the_n = z;
    // Six squarings give z^(2^6) = z^64; the count is tied to the trace length of 64.
    for (int i = 0; i < 6; ++i) z_to_the_n = z_to_the_n * z_to_the_n;
    // `point` holds just a span of `weights`, so the vector has to outlive it and must not grow
    // after this line.
    const BarycentricPoint point{z, weights, weight_sum.inverse(),
                                 z_to_the_n - XFieldElement(trace.offset.mod_pow_u64(64))};
    XFieldElement horner;
    for (std::size_t k = p.coefficients().size(); k-- > 0;) {
      horner = horner * z + p.coefficients()[k];
    }
    EXPECT_EQ(out_of_domain_value<FF>(column, randomizer, point), horner);
    // 63 values against 64 weights: a single missing row has to be refused.
    EXPECT_THAT(
        [&] { (void)out_of_domain_value<FF>(std::span(column).first(63), randomizer, point); },
        testing::ThrowsMessage<lumera::Panic>(
            testing::HasSubstr("values and weights differ in length")));
  }
}

TEST(RandomizedColumnInterpolant, ReproducesTheColumnAndItsOutOfDomainValue) {
  // Offset 1 takes the path that skips the rescaling after the inverse NTT; offset 7 goes through
  // it and makes offset^n differ from 1.
  for (uint64_t offset : {1, 7}) {
    check_randomized_interpolant<BFieldElement>(offset);
    check_randomized_interpolant<XFieldElement>(offset);
  }
}

}  // namespace
}  // namespace orvik_vm::table::master_table
