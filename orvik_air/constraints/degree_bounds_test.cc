/*
 * Tests the degree arithmetic from the multiplier tables up to the final domain degree. The tables
 * are compared with range lists written out by hand and, separately, with counts per multiplier.
 * The later tests use worked numbers for the interpolant degree, the records of each kind, the
 * largest record and the rounded result. They also cover the panics on oversized input and the
 * field-by-field ordering that picks the largest record.
 */
#include "orvik_air/constraints/degree_bounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumera/panic.h"

namespace orvik_air::constraints {
namespace {

// "0-28, 31-35, 79" -> {0, …, 28, 31, …, 35, 79}.
std::vector<uint64_t> indices(const std::string& ranges) {
  std::vector<uint64_t> out;
  std::istringstream in(ranges);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t dash = item.find('-');
    // Without a dash the whole item is the number and the range holds just that one. The blank
    // after each comma does no harm, as stoull skips leading white space.
    const uint64_t first = std::stoull(item.substr(0, dash));
    const uint64_t last = dash == std::string::npos ? first : std::stoull(item.substr(dash + 1));
    for (uint64_t i = first; i <= last; ++i) out.push_back(i);
  }
  return out;
}

// The multiplier of every constraint, by kind and multiplier, as the constraint set states it.
const std::map<ConstraintKind, std::map<int64_t, std::string>>& stated_multipliers() {
  // Built on the first call and never freed, so the returned reference stays valid for the whole
  // run.
  static const auto* const kStated = new std::map<ConstraintKind, std::map<int64_t, std::string>>{
      {ConstraintKind::Initial,
       {{1, "0-28, 31-35, 37-41, 43-45, 47-51, 53-59, 79"},
        {2, "36, 42, 60-75, 78"},
        {3, "46, 52, 76, 80"},
        {4, "29-30, 77"}}},
      {ConstraintKind::Consistency,
       {{1, "12"},
        {2, "2-11, 15, 59-69, 75-76, 79, 81-82, 84-85, 87, 91"},
        {3, "0-1, 13, 16, 19-30, 74, 86, 89"},
        {4, "14, 17-18, 31-58, 70-73, 77-78, 80, 83, 88, 90, 92-93"}}},
      {ConstraintKind::Transition,
       {{1, "0, 7"},
        {2,
         "1, 3, 5, 8, 10, 19, 22, 25, 29, 31-49, 51-52, 64, 66, 70, 72-86, 88-111, 113-115, "
         "117-120, 123-125, 127, 129, 131-137, 140-141, 144, 148, 150-151, 155, 157, 160, 166, "
         "168, 170, 173, 175-176, 183, 185-198, 200, 205-208, 210, 225-226, 228, 232-234, "
         "237-256, 259, 314, 316, 319, 329, 331, 333-334, 357-358, 360-374"},
        {3,
         "2, 4, 11-15, 17-18, 23, 26-28, 50, 54, 56, 61-62, 65, 68, 71, 87, 112, 121, 126, 128, "
         "130, 138-139, 142, 145-146, 152-153, 162-163, 165, 167, 174, 201-203, 224, 227, 229, "
         "231, 262, 271-272, 279-281, 289-291, 309, 311-313, 315, 321, 323-328, 330, 332, 335, "
         "354, 356, 359, 384-392"},
        {4,
         "6, 9, 16, 20-21, 24, 30, 53, 55, 57-60, 63, 67, 69, 116, 122, 143, 147, 149, 154, "
         "156, 158-159, 161, 164, 169, 171-172, 177-182, 184, 199, 204, 209, 211-223, 230, "
         "235-236, 257-258, 260-261, 263-270, 273-278, 282-288, 292-308, 310, 317-318, 320, "
         "322, 336-353, 355, 375-383, 393-397"}}},
      {ConstraintKind::Terminal, {{1, "0, 2, 5, 8-22"}, {2, "1, 4, 6"}, {3, "3"}, {4, "7"}}},
  };
  return *kStated;
}

TEST(DegreeMultipliers, EqualTheStatedLists) {
  // The four counts add up to the 596 constraints over which the maximum is taken.
  const std::map<ConstraintKind, size_t> kCounts = {{ConstraintKind::Initial, 81},
                                                    {ConstraintKind::Consistency, 94},
                                                    {ConstraintKind::Transition, 398},
                                                    {ConstraintKind::Terminal, 23}};
  for (const auto& [kind, by_multiplier] : stated_multipliers()) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind));
    // Zero is not a multiplier in the lists, so it marks an index not yet listed. An index that
    // the lists omit stays 0 and then differs from the table.
    std::vector<int64_t> expected(kCounts.at(kind), 0);
    for (const auto& [k, ranges] : by_multiplier) {
      for (uint64_t i : indices(ranges)) {
        // Guards the write below: an index beyond the kind's count ends the test instead of
        // writing outside the vector.
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(expected[i], 0) << "index " << i << " listed twice";
        expected[i] = k;
      }
    }
    const std::span<const int64_t> actual = degree_multipliers(kind);
    // The span is copied into a vector because std::span has no equality operator.
    EXPECT_EQ(std::vector<int64_t>(actual.begin(), actual.end()), expected);
  }
}

TEST(DegreeMultipliers, DistributionByKind) {
  // Per kind: how many constraints have multiplier 1, 2, 3, 4.
  const std::map<ConstraintKind, std::array<int, 4>> kDistribution = {
      {ConstraintKind::Initial, {55, 19, 4, 3}},
      {ConstraintKind::Consistency, {1, 31, 19, 43}},
      {ConstraintKind::Transition, {2, 178, 82, 136}},
      {ConstraintKind::Terminal, {18, 3, 1, 1}}};
  // The counts in each row add up to the size of that kind's table, for example 55 + 19 + 4 + 3 =
  // 81 for the initial constraints.
  for (const auto& [kind, expected] : kDistribution) {
    std::array<int, 4> actual{};
    for (const int64_t k : degree_multipliers(kind)) {
      // The multiplier indexes a four-element array as k - 1, so a value outside 1..4 must stop
      // the test first.
      ASSERT_TRUE(k >= 1 && k <= 4);
      ++actual[static_cast<size_t>(k - 1)];
    }
    EXPECT_EQ(actual, expected) << static_cast<int>(kind);
  }
}

TEST(DegreeBounds, InterpolantDegree) {
  struct Case {
    uint64_t height, randomizers;
    int64_t expected;
  };
  // An exact power of two is not rounded further: 8 + 0 stays 8 and gives 7. One step beyond goes
  // to the next power: 4096 + 5 = 4101 becomes 8192 and gives 8191.
  const Case kCases[] = {{0, 0, 0}, {1, 0, 0},      {0, 1, 0},        {2, 0, 1},
                         {8, 0, 7}, {256, 98, 511}, {1024, 98, 2047}, {4096, 5, 8191}};
  for (const Case& c : kCases) {
    EXPECT_EQ(interpolant_degree(c.height, c.randomizers), c.expected)
        << c.height << " + " << c.randomizers;
  }
  // The two cases panic in different places. With 0 randomizers the sum is exactly 2^62, which
  // still rounds, and the interpolant degree then fails the 2^60 limit in degree_bounds. With 1
  // the sum itself is too large to round.
  for (const uint64_t randomizers : {0, 1}) {
    EXPECT_THAT([=] { (void)max_degree(uint64_t{1} << 62, randomizers); },
                testing::ThrowsMessage<lumera::Panic>(testing::HasSubstr("out of range")));
  }
  // Each argument is within its own limit here; only their sum of 2^62 + 1 is out of range.
  EXPECT_THAT([] { (void)interpolant_degree(uint64_t{1} << 62, 1); },
              testing::ThrowsMessage<lumera::Panic>(testing::HasSubstr("out of range")));
}

TEST(DegreeBounds, MaxDegreeWorkedValues) {
  struct Case {
    uint64_t height, randomizers;
    int64_t largest_bound, result;
  };
  // In each row the largest bound is 4 * e - 1, which is then rounded up to a power of two less
  // one. For height 8 without randomizers e = 7, so the bound is 27 and the result 32 - 1 = 31.
  const Case kCases[] = {{256, 98, 2043, 2047},
                         {8, 0, 27, 31},
                         {1024, 98, 8187, 8191},
                         {4096, 5, 32763, 32767},
                         {2, 0, 3, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.height << " + " << c.randomizers);
    EXPECT_EQ(max_degree_with_origin(c.height, c.randomizers).degree, c.largest_bound);
    EXPECT_EQ(max_degree(c.height, c.randomizers), c.result);
  }
  // A largest bound below 2 gives 0: height 1 without randomizers has interpolant degree 0.
  EXPECT_EQ(max_degree(1, 0), 0);
}

TEST(DegreeBounds, MaximumRecordIsInitialSeventySevenFromHeightFour) {
  for (const auto& [height, randomizers] :
       {std::pair<uint64_t, uint64_t>{4, 0}, {8, 0}, {256, 98}, {1024, 98}, {4096, 5}}) {
    const DegreeWithOrigin max = max_degree_with_origin(height, randomizers);
    const int64_t e = interpolant_degree(height, randomizers);
    // Initial and terminal constraints share the zerofier degree 1, so those with multiplier 4 tie
    // on the first three fields and the index decides: initial 77 beats initial 29 and 30 and
    // terminal 7. Transition constraints subtract height - 1, which is at least 3 from height 4
    // on, and so have a smaller degree.
    EXPECT_EQ(max, (DegreeWithOrigin{4 * e - 1, e, 1, 77, height, ConstraintKind::Initial}))
        << height;
  }
  // At height 2 the transition zerofier degree is 2 - 1 = 1 as well, so transition constraints
  // join the tie at degree 4 * 1 - 1 = 3. Index 397, the highest with multiplier 4, then wins.
  EXPECT_EQ(max_degree_with_origin(2, 0),
            (DegreeWithOrigin{3, 1, 1, 397, 2, ConstraintKind::Transition}));
}

TEST(DegreeBounds, RecordsByKind) {
  const uint64_t kHeight = 256;
  // 256 + 98 rounds up to 512, so e = 511. A transition constraint with multiplier 2 then has the
  // bound 2 * 511 - 255 = 767.
  const int64_t e = interpolant_degree(kHeight, 98);
  const std::pair<ConstraintKind, int64_t> kZerofiers[] = {{ConstraintKind::Initial, 1},
                                                           {ConstraintKind::Consistency, 256},
                                                           {ConstraintKind::Transition, 255},
                                                           {ConstraintKind::Terminal, 1}};
  for (const auto& [kind, zerofier] : kZerofiers) {
    const std::vector<DegreeWithOrigin> records = degree_bounds(kind, kHeight, 98);
    const std::span<const int64_t> k = degree_multipliers(kind);
    // The loop indexes both sequences with the same i, so their sizes must agree before it starts.
    ASSERT_EQ(records.size(), k.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i], (DegreeWithOrigin{k[i] * e - zerofier, e, zerofier, i, kHeight, kind}));
    }
  }
}

// In the pairs decided before the last field, the later fields are larger in a than in b, so
// comparing the fields in another order would reverse the result. The negative values and the
// index 2^63 do the same for signedness: read with the wrong sign, they would land on the other
// side.
TEST(DegreeBounds, RecordsOrderByFieldsInTurn) {
  using K = ConstraintKind;
  // Each pair: a < b, decided by the first field in which they differ.
  const std::pair<DegreeWithOrigin, DegreeWithOrigin> kCases[] = {
      {{-5, 9, 9, 9, 9, K::Terminal}, {3, 0, 0, 0, 0, K::Initial}},  // degree, signed
      {{3, -1, 9, 9, 9, K::Terminal}, {3, 0, 0, 0, 0, K::Initial}},  // interpolant degree
      {{3, 0, -7, 9, 9, K::Terminal}, {3, 0, 1, 0, 0, K::Initial}},  // zerofier degree
      {{3, 0, 1, 5, 9, K::Terminal}, {3, 0, 1, uint64_t{1} << 63, 0, K::Initial}},  // unsigned
      {{3, 0, 1, 5, 8, K::Terminal}, {3, 0, 1, 5, 9, K::Initial}},                  // table height
      {{3, 0, 1, 5, 9, K::Consistency}, {3, 0, 1, 5, 9, K::Transition}},            // kind
  };
  for (const auto& [a, b] : kCases) {
    EXPECT_LT(a, b);
    // Checks the mirrored comparison too, so that both directions agree on the order.
    EXPECT_GT(b, a);
  }
}

}  // namespace
}  // namespace orvik_air::constraints
