/*
 * Checks the splitting, hashing and evaluation of quotient segments against a second way to get
 * the same result. Splits are compared with hand-written coefficients and with the identity that
 * rebuilds the quotient, leaf digests with a sponge fed by hand, and codewords and point values
 * with the polynomial's own evaluation. Rows computed from the segments are compared with rows
 * looked up in a full table by the helper in the testing namespace, which shares its name with the
 * function under test. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "orvik_vm/stark/quotient/quotient_segments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/stark/quotient/testing/segment_table_rows.h"

namespace orvik_vm::stark::quotient {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::sample_xfield_element;
using lumera::math::testing_support::random_poly;
using lumera::tip5::Tip5;
using matrix_helper::Order;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Advances the caller's generator, so the values depend on the order of the draws before it.
std::vector<XFieldElement> random_values(std::size_t n, std::mt19937_64& rng) {
  std::vector<XFieldElement> values;
  for (std::size_t i = 0; i < n; ++i) values.push_back(sample_xfield_element(rng));
  return values;
}

// Omitted coefficients are zero: x(5) is the base-field 5 as an extension element, while x(0, 0,
// 9) is nonzero only in its last coefficient.
XFieldElement x(uint64_t c0, uint64_t c1 = 0, uint64_t c2 = 0) {
  return {BFieldElement(c0), BFieldElement(c1), BFieldElement(c2)};
}

// A rows x 4 table in the given order with distinct entries.
matrix_helper::Matrix<XFieldElement> segment_table(std::size_t rows, Order order,
                                                   std::mt19937_64& rng) {
  // Drawn row by row through (r, c), so one generator state gives the same logical table in either
  // storage order.
  auto table = matrix_helper::Matrix<XFieldElement>::par_zeros(rows, 4, order);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < 4; ++c) table(r, c) = sample_xfield_element(rng);
  }
  return table;
}

TEST(SplitIntoSegments, RedistributesTheCoefficients) {
  // Five coefficients after trimming: segment 0 = c0 + c4 X, the others one each.
  const SegmentPolynomials five =
      split_into_segments(Polynomial<XFieldElement>({x(1), x(2), x(3), x(4), x(5), x(0), x(0)}));
  // Index 4 is the second one that is 0 modulo 4, so the value 5 joins segment 0. Without the
  // trimming, the zeros at indices 5 and 6 would reach segments 1 and 2.
  EXPECT_THAT(five[0].coefficients(), ::testing::ElementsAre(x(1), x(5)));
  EXPECT_THAT(five[1].coefficients(), ::testing::ElementsAre(x(2)));
  EXPECT_THAT(five[2].coefficients(), ::testing::ElementsAre(x(3)));
  EXPECT_THAT(five[3].coefficients(), ::testing::ElementsAre(x(4)));

  // A coefficient with only a nonzero c2 is not trailing zero.
  const SegmentPolynomials two = split_into_segments(Polynomial<XFieldElement>({x(1), x(0, 0, 9)}));
  EXPECT_EQ(two[1].coefficients().size(), 1u);
  EXPECT_TRUE(two[2].coefficients().empty());

  // The default polynomial has nothing to trim; the list of three zeros is trimmed down to
  // nothing. Both must give empty segments, not segments holding a zero.
  for (const SegmentPolynomials& zero :
       {split_into_segments(Polynomial<XFieldElement>()),
        split_into_segments(Polynomial<XFieldElement>({x(0), x(0), x(0)}))}) {
    for (const auto& segment : zero) EXPECT_TRUE(segment.coefficients().empty());
  }

  // q(X) = sum_i X^i segment_i(X^4).
  std::mt19937_64 rng(55);
  // 37 = 4 * 9 + 1, so segment 0 gets ten coefficients and the others nine, which covers uneven
  // shares.
  const Polynomial<XFieldElement> q(random_values(37, rng));
  const SegmentPolynomials segments = split_into_segments(q);
  const XFieldElement at = sample_xfield_element(rng);
  const XFieldElement at4 = at.mod_pow_u64(4);
  XFieldElement sum = XFieldElement::zero();
  // Horner's rule over the segments: s0 + X (s1 + X (s2 + X s3)), with the segments taken at X^4
  // and the outer steps at X.
  for (int i = 3; i >= 0; --i) sum = sum * at + segments[i].evaluate(at4);
  EXPECT_EQ(sum, q.evaluate(at));
}

// Rebuilds the digest from the sponge's single steps, which pins both the order of the twelve
// elements and their padding.
TEST(HashQuotientSegmentRow, TwoChunksOfTheTwelveCoefficients) {
  std::mt19937_64 rng(56);
  const std::vector<XFieldElement> row = random_values(4, rng);
  const StridedSpan<const XFieldElement> view(row.data(), 4, 1);

  std::array<BFieldElement, 10> first{}, second{};
  // The first chunk takes ten elements: i = 9 is row[3].coefficients[0], so two coefficients are
  // left for the second.
  for (int i = 0; i < 10; ++i) first[i] = row[i / 3].coefficients[i % 3];
  second[0] = row[3].coefficients[1];
  second[1] = row[3].coefficients[2];
  // A one follows the last input element and zeros fill the chunk, the padding of variable-length
  // hashing.
  second[2] = BFieldElement::one();
  Tip5 sponge = Tip5::new_variable_length();
  sponge.absorb(first);
  sponge.absorb(second);
  const lumera::tip5::Digest digest = hash_quotient_segment_row(view);
  // The digest is the first five elements of the final state.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(digest.values[i], sponge.state[i]);

  // Segment order and coefficient order both matter.
  std::vector<XFieldElement> swapped = row;
  std::swap(swapped[1], swapped[2]);
  EXPECT_NE(hash_quotient_segment_row({swapped.data(), 4, 1}), digest);
  std::vector<XFieldElement> turned = row;
  std::swap(turned[0].coefficients[0], turned[0].coefficients[1]);
  EXPECT_NE(hash_quotient_segment_row({turned.data(), 4, 1}), digest);

  // The storage still holds four values; only the width given to the span is wrong, and that alone
  // must panic.
  EXPECT_THAT(
      [&] {
        (void)hash_quotient_segment_row({row.data(), 3, 1});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("a quotient segment row has 4 values")));
}

// The leaves of the segment tree as the prover writes them.
std::vector<Digest> row_digests(MatrixView<const XFieldElement> table) {
  // Sized in advance, since the writer fills an existing span and demands one digest per row.
  std::vector<Digest> digests(table.n_rows());
  write_quotient_segment_row_digests(table, digests);
  return digests;
}

TEST(HashQuotientSegmentRows, DigestOfEachRowInRowOrderForBothLayouts) {
  std::mt19937_64 rng(57);
  constexpr std::size_t kRows = 1000;  // not a multiple of the task size
  const auto row_major = segment_table(kRows, Order::kRowMajor, rng);
  auto column_major =
      matrix_helper::Matrix<XFieldElement>::par_zeros(kRows, 4, Order::kColumnMajor);
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < 4; ++c) column_major(r, c) = row_major(r, c);
  }
  // The single-row hash gives the reference, so this test also ties the batched hash to it.
  std::vector<lumera::tip5::Digest> expected;
  for (std::size_t r = 0; r < kRows; ++r) {
    expected.push_back(hash_quotient_segment_row(row_major.view().row(r)));
  }
  // One thread and eight must give equal digests, as the split into tasks must not show in the
  // result.
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    lumera::with_pool_threads(threads, [&] {
      EXPECT_EQ(row_digests(row_major.view()), expected);
      EXPECT_EQ(row_digests(column_major.view()), expected);
    });
  }
}

TEST(QuotientSegmentCodewords, AreJoinedInSegmentOrder) {
  std::mt19937_64 rng(123);
  const ArithmeticDomain fri = ArithmeticDomain::from_length(256)->at_offset(BFieldElement(7));
  // The segments differ and one is the zero polynomial, so a swapped or skipped column would be
  // noticed.
  const std::array<Polynomial<XFieldElement>, 4> segments = {
      random_poly<XFieldElement>(63, rng), random_poly<XFieldElement>(0, rng),
      Polynomial<XFieldElement>(), random_poly<XFieldElement>(300, rng)};
  const std::vector<XFieldElement> joined = quotient_segment_codewords(fri, segments);
  ASSERT_EQ(joined.size(), 4 * 256u);
  for (std::size_t k = 0; k < 4; ++k) {
    // Column k is the slice from k * 256 to (k + 1) * 256 - 1; segment 2 lies at 512 to 767.
    EXPECT_EQ(std::vector(joined.begin() + k * 256, joined.begin() + (k + 1) * 256),
              fri.evaluate(segments[k]))
        << "segment " << k;
  }
}

TEST(OutOfDomainQuotientSegments, EachSegmentAtThePoint) {
  std::mt19937_64 rng(58);
  SegmentPolynomials segments;
  segments[0] = Polynomial<XFieldElement>(random_values(11, rng));
  segments[1] = Polynomial<XFieldElement>({x(42, 1, 2)});  // a constant
  segments[2] = Polynomial<XFieldElement>();               // no coefficients
  segments[3] = Polynomial<XFieldElement>(random_values(5, rng));
  const XFieldElement z = sample_xfield_element(rng);
  const XFieldElement z4 = z.mod_pow_u64(4);
  const QuotientSegmentValues values = out_of_domain_quotient_segments(segments, z4);
  EXPECT_EQ(values[0], segments[0].evaluate(z4));
  // The function uses the point as given and leaves the fourth power to the caller. This shows
  // that z and z^4 give different values, so the equality above can tell them apart.
  EXPECT_NE(values[0], segments[0].evaluate(z));
  EXPECT_EQ(values[1], x(42, 1, 2));
  // Horner's rule over no coefficients leaves the zero it began with.
  EXPECT_EQ(values[2], XFieldElement::zero());
  EXPECT_EQ(values[3], segments[3].evaluate(z4));
}

TEST(RevealedQuotientSegmentRows, RowsAtTheIndicesInOrder) {
  std::mt19937_64 rng(59);
  for (const Order order : {Order::kRowMajor, Order::kColumnMajor}) {
    const auto table = segment_table(32, order, rng);
    // Unsorted, with a repeat and both end rows 0 and 31, so sorting or removing repeats would
    // fail.
    const std::vector<std::size_t> indices = {5, 31, 5, 0};
    const std::vector<QuotientSegmentValues> rows =
        testing::revealed_quotient_segment_rows(indices, table.view());
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t k = 0; k < indices.size(); ++k) {
      for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(rows[k][c], table(indices[k], c));
    }
    EXPECT_EQ(rows[0], rows[2]);
    EXPECT_TRUE(testing::revealed_quotient_segment_rows({}, table.view()).empty());
    // 32 is the first index past the table; the valid 3 before it must not keep the call from
    // panicking.
    const std::vector<std::size_t> outside = {3, 32};
    EXPECT_THAT([&] { (void)testing::revealed_quotient_segment_rows(outside, table.view()); },
                ThrowsMessage<lumera::Panic>(HasSubstr("outside the quotient segment table")));
  }
}

// From the segments alone: the rows of their codeword table on the FRI domain.
TEST(RevealedQuotientSegmentRows, FromTheSegmentsAreTheCodewordTablesRows) {
  // The two functions share no evaluation path: one runs Horner's rule per index, the other reads
  // the codeword table.
  std::mt19937_64 rng(61);
  const auto fri =
      arithmetic_domain::ArithmeticDomain::from_length(64)->at_offset(BFieldElement(7));
  SegmentPolynomials segments;
  for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
    std::vector<XFieldElement> c(16 - s);  // degrees 15 .. 12, and one empty segment
    // Values are drawn for s = 3 too and then discarded, since that segment is left empty.
    for (XFieldElement& e : c) e = sample_xfield_element(rng);
    segments[s] = Polynomial<XFieldElement>(s == 3 ? std::vector<XFieldElement>{} : c);
  }
  const std::vector<XFieldElement> table = quotient_segment_codewords(fri, segments);
  // Column-major: entry (5, 2) lies at 2 * 64 + 5 = 133.
  const MatrixView<const XFieldElement> view(table.data(), 64, 4, 1, 64);
  const std::vector<std::size_t> indices = {5, 63, 5, 0, 32};
  EXPECT_EQ(revealed_quotient_segment_rows(indices, segments, fri),
            testing::revealed_quotient_segment_rows(indices, view));
  // 64 equals the domain's length, where the generator's power is back at 1 and would give row 0's
  // values if it were not refused.
  const std::vector<std::size_t> outside = {3, 64};
  EXPECT_THAT([&] { (void)revealed_quotient_segment_rows(outside, segments, fri); },
              ThrowsMessage<lumera::Panic>(HasSubstr("outside the quotient segment table")));
}

}  // namespace
}  // namespace orvik_vm::stark::quotient
