/*
 * Checks the combined quotient codeword against slow, direct computations. Zerofier inverses are
 * compared with zerofiers built point by point, and the combined values with constraint
 * evaluations that are weighted, summed and divided one row at a time. RandomRows holds the
 * tables, challenges and weights; tests change its weights or a table entry and combine again to
 * see what that entry affects. The tables need not satisfy the constraints, because values are
 * compared point by point and no low degree is expected. Further tests cover strided tables, the
 * vectorised row lanes and the refusal of mismatched inputs.
 */
#include "orvik_vm/stark/quotient/quotient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/simd/simd.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace orvik_vm::stark::quotient {
namespace {

namespace constraints = orvik_air::constraints;
using matrix_helper::Matrix;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::size_t kMain = orvik_air::table::kNumMainColumns;
constexpr std::size_t kAux = orvik_air::table::kNumAuxColumns;

// The offset shifts the points off the trace group, where zerofiers become zero and cannot be
// inverted. The optional from from_length is dereferenced unchecked, so callers pass lengths that
// form a domain.
ArithmeticDomain domain(uint64_t length, uint64_t offset) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(offset));
}

// Random tables of `rows` rows, column-major like a working table.
struct RandomRows {
  // One generator fills main, aux and weights in that order, so a seed fixes the whole fixture.
  // The weights can be filled here because their member initializer has already given them their
  // size.
  RandomRows(std::size_t rows, uint64_t seed)
      : main(Matrix<BFieldElement>::par_zeros(rows, kMain, matrix_helper::Order::kColumnMajor)),
        aux(matrix_helper::par_zeros(rows, kAux, true)),
        challenges(orvik_vm::table::test_tables::random_challenges(seed)) {
    std::mt19937_64 rng(seed);
    for (BFieldElement& e : main.storage()) e = lumera::math::sample_bfield_element(rng);
    for (XFieldElement& e : aux.storage()) e = lumera::math::sample_xfield_element(rng);
    for (XFieldElement& w : weights) w = lumera::math::sample_xfield_element(rng);
  }

  // Reads the members as they are at the call, so a test may change a weight or an entry between
  // two calls and compare.
  [[nodiscard]] std::vector<XFieldElement> combined(const ArithmeticDomain& trace,
                                                    const ArithmeticDomain& on) const {
    return all_quotients_combined(main.view(), aux.view(), trace, on, challenges, weights);
  }

  Matrix<BFieldElement> main;
  Matrix<XFieldElement> aux;
  challenges::Challenges challenges;
  std::vector<XFieldElement> weights = std::vector<XFieldElement>(kNumQuotientWeights);
};

enum class Kind { kInitial, kConsistency, kTransition, kTerminal };

// The slice of the weight vector that belongs to one kind: entries begin to begin + count - 1.
struct KindRange {
  std::size_t begin, count;
};
// Ties a kind to its place among the weights. A wrong start here would make the reference multiply
// constraints by another kind's weights.
KindRange range_of(Kind kind) {
  switch (kind) {
    case Kind::kInitial: return {0, kNumInitialConstraints};
    case Kind::kConsistency: return {kConsistencyWeightsBegin, kNumConsistencyConstraints};
    case Kind::kTransition: return {kTransitionWeightsBegin, kNumTransitionConstraints};
    case Kind::kTerminal: return {kTerminalWeightsBegin, kNumTerminalConstraints};
  }
  // The four enumerators return above, so this is reached only for a value outside the enum.
  return {};
}

// The kind's constraint values at row i (next row `next`), from the allocating evaluators.
std::vector<XFieldElement> kind_values(const RandomRows& t, Kind kind, std::size_t i,
                                       std::size_t next) {
  // A row starts at its first column and steps n_rows from column to column, which holds for
  // column-major storage only. With 16 rows, column 2 of row 3 lies at 2 * 16 + 3 = 35.
  const auto main_row = [&](std::size_t r) {
    return constraints::MainRow<BFieldElement>(&t.main(r, 0), kMain, t.main.n_rows());
  };
  const auto aux_row = [&](std::size_t r) {
    return constraints::AuxRow(&t.aux(r, 0), kAux, t.aux.n_rows());
  };
  const constraints::ChallengeRow ch = t.challenges.values();
  switch (kind) {
    case Kind::kInitial:
      return constraints::evaluate_initial_constraints(main_row(i), aux_row(i), ch);
    // Consistency constraints are evaluated from the main row alone here, without aux row or
    // challenges.
    case Kind::kConsistency: return constraints::evaluate_consistency_constraints(main_row(i));
    // The one kind that reads `next`; for the others that argument has no effect.
    case Kind::kTransition:
      return constraints::evaluate_transition_constraints(main_row(i), aux_row(i), main_row(next),
                                                          aux_row(next), ch);
    case Kind::kTerminal:
      return constraints::evaluate_terminal_constraints(main_row(i), aux_row(i), ch);
  }
  return {};
}

// The kind's zerofier at x, directly.
BFieldElement zerofier(Kind kind, BFieldElement x, const ArithmeticDomain& trace) {
  const BFieldElement one = BFieldElement::one();
  // The generator has the trace length n as its order, so its inverse is g^(n-1), the last trace
  // point.
  const BFieldElement last = trace.generator.inverse();
  // x^n - 1 is zero at exactly the n trace points.
  const BFieldElement vanishing = x.mod_pow_u64(trace.length) - one;
  switch (kind) {
    case Kind::kInitial: return x - one;
    case Kind::kConsistency: return vanishing;
    // A transition needs a following row, so the last trace point is divided out. For n = 4, (x^4
    // - 1) / (x - g^3) leaves (x - 1)(x - g)(x - g^2).
    case Kind::kTransition: return vanishing * (x - last).inverse();
    case Kind::kTerminal: return x - last;
  }
  return one;
}

// Each list against its zerofier at each point, on the quotient-domain shape (L = 8n) and on
// a just-in-time coset (L = n).
TEST(QuotientZerofierInverses, EqualTheInverseZerofierAtEveryPoint) {
  // `length` and `offset` describe the domain the inverses are evaluated on; the trace domain has
  // no extra offset.
  struct Case {
    uint64_t trace_length, length, offset;
  };
  // Also a domain shorter than the trace domain, where x^n takes one value, and one long enough
  // that the pool inverts the initial and terminal lists in several chunks.
  for (const Case c : {Case{8, 64, 7}, Case{16, 16, 7 * 3}, Case{4, 16, 49}, Case{32, 8, 7},
                       Case{1024, 8192, 7}}) {
    SCOPED_TRACE(c.length);
    const ArithmeticDomain trace = *ArithmeticDomain::from_length(c.trace_length);
    const ArithmeticDomain on = domain(c.length, c.offset);
    // Builds the four lists in one call; the loop below pairs each with its kind so that one
    // comparison serves them all.
    const QuotientZerofierInverses z = QuotientZerofierInverses::of(trace, on);
    const std::vector<BFieldElement> points = on.domain_values();
    for (const auto& [kind, list] : {std::pair{Kind::kInitial, &z.initial},
                                     {Kind::kConsistency, &z.consistency},
                                     {Kind::kTransition, &z.transition},
                                     {Kind::kTerminal, &z.terminal}}) {
      ASSERT_EQ(list->size(), c.length);
      for (std::size_t i = 0; i < c.length; ++i) {
        // Compared with the directly built zerofier, inverted on its own. For trace length 8 on 64
        // points, x^8 takes 64 / 8 = 8 values that repeat along the domain, so a wrong period
        // shows up here.
        ASSERT_EQ((*list)[i], zerofier(kind, points[i], trace).inverse()) << i;
      }
    }
    // The standalone function must give the same list as the combined construction.
    EXPECT_EQ(z.transition, transition_quotient_zerofier_inverse(trace, on));
  }
}

TEST(QuotientZerofierInverses, ADomainMeetingTheTraceGroupIsRefused) {
  // Lengths 8 and 32 without an offset both contain the trace group of order 8, so some zerofier
  // is zero there and the batch inversion has to refuse.
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(8);
  for (const uint64_t length : {8u, 32u}) {
    EXPECT_THROW(
        {
          try {
            (void)QuotientZerofierInverses::of(trace, *ArithmeticDomain::from_length(length));
          } catch (const lumera::Panic& e) {
            // EXPECT_THROW checks only the type, so the message is compared here and the panic is
            // thrown on for the outer check.
            EXPECT_STREQ(e.what(), "Cannot do batch inversion on zero");
            throw;
          }
        },
        lumera::Panic);
  }
}

TEST(QuotientZerofierInverses, AGeneratorOfTheWrongOrderIsRefused) {
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(8);
  // The length stays 64 while the generator is replaced by one of order 128, so stepping through
  // the domain would not return to its start.
  ArithmeticDomain wrong = domain(64, 7);
  wrong.generator = *lumera::math::primitive_root_of_unity(128);  // g^64 = -1
  // These three take the trace and the evaluation domain and can share a loop; the initial one
  // takes a single domain and is checked after it.
  for (const auto& list :
       {consistency_quotient_zerofier_inverse, transition_quotient_zerofier_inverse,
        terminal_quotient_zerofier_inverse}) {
    EXPECT_THAT([&] { (void)list(trace, wrong); },
                testing::ThrowsMessage<lumera::Panic>(
                    testing::StrEq("length must be the order of the generator")));
  }
  EXPECT_THAT([&] { (void)initial_quotient_zerofier_inverse(wrong); },
              testing::ThrowsMessage<lumera::Panic>(
                  testing::StrEq("length must be the order of the generator")));
}

TEST(WeightedSumOfConstraints, EmptyIsZeroAndLengthsMustAgree) {
  EXPECT_EQ(weighted_sum_of_constraints({}, {}), XFieldElement::zero());
  const std::vector<XFieldElement> two(2, XFieldElement::one());
  const std::vector<XFieldElement> three(3, XFieldElement::one());
  // 1 * 1 + 1 * 1 = 2, so the sum really runs over both entries.
  EXPECT_EQ(weighted_sum_of_constraints(two, two), XFieldElement(BFieldElement(2)));
  EXPECT_THROW((void)weighted_sum_of_constraints(two, three), lumera::Panic);
}

// Weights of one kind only give that kind's weighted sum divided by its zerofier, on rows whose
// next row is `unit` rows on, wrapping at the end; no weights give zeros.
TEST(AllQuotientsCombined, OneKindOfWeightsGivesThatKindsSumOverItsZerofier) {
  struct Shape {
    uint64_t trace_length, length;
  };
  for (const Shape shape : {Shape{8, 8}, Shape{4, 16}}) {
    const ArithmeticDomain trace = *ArithmeticDomain::from_length(shape.trace_length);
    const ArithmeticDomain on = domain(shape.length, 7);
    // How far apart consecutive trace rows lie in the longer domain: 16 points for a trace of 4
    // give 4, and equal lengths give 1.
    const std::size_t unit = shape.length / shape.trace_length;
    RandomRows t(shape.length, 11 + shape.length);
    // A copy of the full set, because t.weights is cleared and partly refilled for each kind.
    const std::vector<XFieldElement> all_weights = t.weights;
    const std::vector<BFieldElement> points = on.domain_values();
    for (const Kind kind :
         {Kind::kInitial, Kind::kConsistency, Kind::kTransition, Kind::kTerminal}) {
      SCOPED_TRACE(static_cast<int>(kind));
      const KindRange r = range_of(kind);
      // Clearing first removes the previous kind's weights; otherwise its quotient would be mixed
      // into this one.
      std::fill(t.weights.begin(), t.weights.end(), XFieldElement::zero());
      std::copy_n(all_weights.begin() + r.begin, r.count, t.weights.begin() + r.begin);
      const std::vector<XFieldElement> quotient = t.combined(trace, on);
      ASSERT_EQ(quotient.size(), shape.length);
      // Points into the untouched copy, so the reference does not depend on what t.weights holds.
      const std::span<const XFieldElement> w(all_weights.data() + r.begin, r.count);
      for (std::size_t i = 0; i < shape.length; ++i) {
        // The next row wraps at the end: with 16 rows and unit 4, row 14 is followed by row 2.
        const std::vector<XFieldElement> values =
            kind_values(t, kind, i, (i + unit) % shape.length);
        XFieldElement expected = XFieldElement::zero();
        for (std::size_t k = 0; k < r.count; ++k) expected += values[k] * w[k];
        // Dividing by the zerofier is done as multiplication by its inverse, which exists because
        // the domain is shifted by 7.
        ASSERT_EQ(quotient[i], expected * zerofier(kind, points[i], trace).inverse()) << i;
      }
    }
    std::fill(t.weights.begin(), t.weights.end(), XFieldElement::zero());
    // Default-constructed extension elements are the expected zeros, one per point.
    EXPECT_EQ(t.combined(trace, on), std::vector<XFieldElement>(shape.length));
  }
}

// Changing one row changes exactly the values of that row and of the row whose next row it is.
TEST(AllQuotientsCombined, EachValueReadsItsRowAndTheNextRow) {
  // `changed_values` names the codeword positions expected to differ after an edit of
  // `changed_row`.
  struct Case {
    uint64_t trace_length, length;
    std::size_t changed_row;
    std::set<std::size_t> changed_values;
  };
  // A row affects itself and the row one unit before it, modulo the length. In the second case the
  // unit is 16 / 4 = 4, so row 3 also affects 3 - 4 + 16 = 15; in the third, row 9 also affects 5.
  const std::vector<Case> cases = {{8, 8, 0, {0, 7}}, {4, 16, 3, {3, 15}}, {4, 16, 9, {9, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed_row);
    const ArithmeticDomain trace = *ArithmeticDomain::from_length(c.trace_length);
    const ArithmeticDomain on = domain(c.length, 7);
    RandomRows t(c.length, 23);
    // Weights and challenges stay the same for both runs, so a difference can come only from the
    // edited entry.
    const std::vector<XFieldElement> before = t.combined(trace, on);
    // An execution-table column (the processor's first), read in the current and the next row.
    t.main(c.changed_row, 7) += BFieldElement::one();
    const std::vector<XFieldElement> after = t.combined(trace, on);
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < c.length; ++i) {
      if (before[i] != after[i]) changed.insert(i);
    }
    // Comparing whole sets catches a missing change as well as an extra one.
    EXPECT_EQ(changed, c.changed_values);
  }
}

// A row-major table read every k-th row gives what the same rows in a table of their own give.
TEST(AllQuotientsCombined, ReadsStridedRowsInPlace) {
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(4);
  const ArithmeticDomain on = domain(8, 7);
  const RandomRows t(8, 31);
  // The wide tables have 16 rows, of which the odd ones stay zero, so reading them by mistake
  // would disagree with the dense table.
  Matrix<BFieldElement> wide_main =
      Matrix<BFieldElement>::par_zeros(16, kMain, matrix_helper::Order::kRowMajor);
  Matrix<XFieldElement> wide_aux = matrix_helper::par_zeros(16, kAux, false);
  for (std::size_t r = 0; r < 8; ++r) {
    // Row r of the dense table goes to row 2r, which is where the stretched view will look for it.
    for (std::size_t c = 0; c < kMain; ++c) wide_main(2 * r, c) = t.main(r, c);
    for (std::size_t c = 0; c < kAux; ++c) wide_aux(2 * r, c) = t.aux(r, c);
  }
  // Builds a view of the same type with half the rows and twice the row stride: its row 3 is the
  // table's row 6. No data is copied, so the wide tables must outlive it.
  const auto every_other_row = [](auto view) {
    return decltype(view)(view.data(), view.n_rows() / 2, view.n_columns(), 2 * view.row_stride(),
                          view.column_stride());
  };
  EXPECT_EQ(all_quotients_combined(every_other_row(std::as_const(wide_main).view()),
                                   every_other_row(std::as_const(wide_aux).view()), trace, on,
                                   t.challenges, t.weights),
            t.combined(trace, on));
}

// At every level the processor runs, and through the portable row lanes, the combined quotient
// equals the row-by-row combination: domains whose length minus the unit distance is no
// multiple of the lanes (rows after the last group, next rows wrapping to the first) and one
// too short for any group.
TEST(AllQuotientsCombined, RowLanesGiveTheRowByRowValues) {
  namespace lanes = orvik_air::constraints::internal;
  // The distance to the next row is length / trace_length, which is 2, 1, 4 and 2 for the cases
  // below.
  struct Case {
    uint64_t length, trace_length;
  };
  const Case kCases[] = {{64, 32}, {32, 32}, {32, 8}, {8, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.length << " rows, trace of " << c.trace_length);
    const ArithmeticDomain trace = *ArithmeticDomain::from_length(c.trace_length);
    const ArithmeticDomain on = domain(c.length, 7);
    const RandomRows t(c.length, 50 + c.length + c.trace_length);
    const QuotientZerofierInverses inverses = QuotientZerofierInverses::of(trace, on);
    // The last argument is the distance to the next row, and the inverses must belong to the same
    // two domains.
    const QuotientRowCombination rows(t.main.view(), t.aux.view(), t.challenges, t.weights,
                                      inverses, c.length / c.trace_length);
    std::vector<XFieldElement> expected(c.length);
    // The one-row function is the reference for the grouped versions below.
    for (std::size_t i = 0; i < c.length; ++i) expected[i] = rows.combined_quotient_of_row(i);

    // The portable evaluators are passed in directly, so this comparison does not depend on which
    // instruction sets the processor has.
    EXPECT_EQ(rows.all_rows(&lanes::lane_evaluators(lumera::simd::Level::kPortable)), expected);
    for (const lumera::simd::Level level : lumera::simd::cpu_levels()) {
      SCOPED_TRACE(lumera::simd::name(level));
      // Held in a named variable so that it lasts to the end of the iteration; a temporary would
      // be gone before the comparisons.
      const lumera::simd::ScopedLevel scoped(level);
      // Takes the ordinary entry point, while the next comparison names the evaluators for the
      // level itself.
      EXPECT_EQ(t.combined(trace, on), expected);
      EXPECT_EQ(rows.all_rows(&lanes::lane_evaluators(level)), expected);
    }
  }
}

// A group of lanes must lie in column-major views and end, next rows included, before the
// last row.
TEST(QuotientRowCombination, RowLanesOutsideTheirRowsAreRefused) {
  namespace lanes = orvik_air::constraints::internal;
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(8);
  const ArithmeticDomain on = domain(16, 7);
  const RandomRows t(16, 61);
  const QuotientZerofierInverses inverses = QuotientZerofierInverses::of(trace, on);
  const QuotientRowCombination rows(t.main.view(), t.aux.view(), t.challenges, t.weights, inverses,
                                    2);
  const lanes::LaneEvaluators& portable = lanes::lane_evaluators(lumera::simd::Level::kPortable);
  // One output per lane, the size a single group writes.
  std::vector<XFieldElement> out(portable.lanes);
  // The last group that fits: its final lane is row 16 - 2 - 1 = 13, whose next row is 15, the
  // last one.
  rows.combined_quotients_of_rows(16 - 2 - portable.lanes, portable, out);
  EXPECT_EQ(out.back(), rows.combined_quotient_of_row(16 - 3));
  // Starting one row later puts the final lane at row 14, whose next row would be 16. Row 16 is
  // itself outside, and the largest size_t makes a plain sum of start and lanes wrap round to a
  // small number, so the bounds check must withstand overflow.
  for (const std::size_t first : {std::size_t{16} - 1 - portable.lanes, std::size_t{16},
                                  std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(first);
    EXPECT_THAT([&] { rows.combined_quotients_of_rows(first, portable, out); },
                testing::ThrowsMessage<lumera::Panic>(HasSubstr("row lanes past the last row")));
  }

  // Group 0 would fit within the 16 rows, so what must be refused here is the layout. The aux view
  // stays column-major.
  Matrix<BFieldElement> row_major =
      Matrix<BFieldElement>::par_zeros(16, kMain, matrix_helper::Order::kRowMajor);
  const QuotientRowCombination row_major_rows(std::as_const(row_major).view(), t.aux.view(),
                                              t.challenges, t.weights, inverses, 2);
  EXPECT_THAT([&] { row_major_rows.combined_quotients_of_rows(0, portable, out); },
              testing::ThrowsMessage<lumera::Panic>(HasSubstr("need column-major rows")));
}

TEST(AllQuotientsCombined, MismatchedInputsAreRefusedBeforeAnyEvaluation) {
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(4);
  const RandomRows t(8, 41);
  // Four rows where the main table has eight, for the case that mixes the two fixtures.
  const RandomRows short_aux(4, 41);
  // `message` is the full panic text, so a case also tells which of the checks fired and with
  // which two numbers.
  struct Case {
    const char* what;
    ArithmeticDomain on;
    std::size_t n_weights;
    bool short_aux;
    std::string message;
  };
  // Each case breaks one condition and keeps the others right: 595 and 597 lie on either side of
  // the 596 weights, a domain of 16 does not match 8 rows, and an aux table of 4 rows does not
  // match them either.
  const std::vector<Case> cases = {
      {"595 weights", domain(8, 7), 595, false,
       "assertion `left == right` failed\n  left: 595\n right: 596"},
      {"597 weights", domain(8, 7), 597, false,
       "assertion `left == right` failed\n  left: 597\n right: 596"},
      {"domain length", domain(16, 7), 596, false,
       "assertion `left == right` failed\n  left: 16\n right: 8"},
      {"aux rows", domain(8, 7), 596, true,
       "assertion `left == right` failed\n  left: 4\n right: 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The weights are zeros, as their number is what is checked.
    std::vector<XFieldElement> weights(c.n_weights);
    try {
      (void)all_quotients_combined(t.main.view(), c.short_aux ? short_aux.aux.view() : t.aux.view(),
                                   trace, c.on, t.challenges, weights);
      // Reached only when the call returns; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no panic";
    } catch (const lumera::Panic& e) {
      // Compares the whole text, including the line breaks and indentation of the left and right
      // values.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace orvik_vm::stark::quotient
