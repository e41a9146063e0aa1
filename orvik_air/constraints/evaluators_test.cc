/*
 * Pins down the values, degrees and read ranges of the initial and consistency constraint
 * evaluators. Each test sets up Rows, all zero or drawn from a fixed seed, changes single cells by
 * column name, and then checks the evaluators' output by constraint index or as a whole vector.
 * Where a test needs the derived columns to agree with the rest, fill_derived_columns has to run
 * after the cells they depend on are set, because it computes them from the main row as it then
 * stands. The last tests turn to how rows are passed in: lifted to the extension field, strided,
 * or too short.
 */
#include "orvik_air/constraints/evaluators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_air/constraints/testing/derived_column_definitions.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {
namespace {

using challenge_id::ChallengeId;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
namespace t = ::orvik_air::table;

constexpr uint64_t kP = BFieldElement::kP;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
XFieldElement x(uint64_t v) { return XFieldElement(BFieldElement(v)); }

// One main row, one aux row and the challenges, addressed by the layout's names.
struct Rows {
  // The three vectors start at the layout's full width with value-initialised elements, and the
  // all-zero tests rely on that: a cell a test does not set counts as zero.
  std::vector<BFieldElement> main = std::vector<BFieldElement>(t::kNumMainColumns);
  std::vector<XFieldElement> aux = std::vector<XFieldElement>(t::kNumAuxColumns);
  std::vector<XFieldElement> challenges = std::vector<XFieldElement>(challenge_id::kNumChallenges);

  template <t::MainColumn C>
  BFieldElement& operator[](C c) {
    return main[t::main_column(c)];
  }
  template <t::AuxColumn C>
  XFieldElement& operator[](C c) {
    return aux[t::aux_column(c)];
  }
  XFieldElement& operator[](ChallengeId id) { return challenges[challenge_id::index(id)]; }
  // k counts within the section, and column(k) turns it into an index of the main row, so tests
  // need no fixed offsets.
  BFieldElement& initial_dl(size_t k) { return main[t::kMainInitialDegreeLowering.column(k)]; }
  BFieldElement& consistency_dl(size_t k) {
    return main[t::kMainConsistencyDegreeLowering.column(k)];
  }

  [[nodiscard]] std::vector<XFieldElement> initial() const {
    // Length first, then stride: 1, since the cells of this row lie next to each other.
    return evaluate_initial_constraints(MainRow<BFieldElement>(main.data(), main.size(), 1),
                                        AuxRow(aux.data(), aux.size(), 1), challenges);
  }
  // Needs neither aux row nor challenges, because the consistency evaluator is a function of the
  // main row alone.
  [[nodiscard]] std::vector<XFieldElement> consistency() const {
    return evaluate_consistency_constraints(MainRow<BFieldElement>(main.data(), main.size(), 1));
  }
};

// Draws main, aux and challenges in this order from the caller's generator, so one seed reproduces
// the same rows. The derived columns come out random as well and do not fit their definitions
// until fill_derived_columns runs.
Rows random_rows(std::mt19937_64& rng) {
  Rows r;
  for (auto& v : r.main) v = lumera::math::sample_bfield_element(rng);
  for (auto& v : r.aux) v = lumera::math::sample_xfield_element(rng);
  for (auto& v : r.challenges) v = lumera::math::sample_xfield_element(rng);
  return r;
}

// Each definition is given the row with the earlier results already written into it, so the order
// of the list matters if one derived column builds on another. Changing an input cell afterwards
// leaves the derived cells as they were.
void fill_derived_columns(Rows& r) {
  for (const auto& [column, f] : test_definitions::derived_column_definitions())
    r.main[column] = f(r.main);
}

// Values listed as signed representatives: -16 is p − 16.
XFieldElement s(int64_t v) {
  // Works for v above the smallest int64_t, whose negation does not fit the type.
  return v >= 0 ? x(static_cast<uint64_t>(v)) : x(kP - static_cast<uint64_t>(-v));
}

TEST(InitialConstraints, AllZeroRowsGiveTheListedValues) {
  const Rows zero;
  std::vector<XFieldElement> expected(kInitialConstraintCount, x(0));
  // On a zero row each constraint shrinks to its constant term, so the listed entries are those
  // terms and the rest of the vector must be 0. The derived columns stay at 0 here too.
  expected[19] = expected[20] = s(-16);
  expected[42] = s(18);
  for (size_t i : {26, 33, 35, 36, 37, 38, 39, 43, 44, 51, 56, 57, 58}) expected[i] = s(-1);
  for (size_t i = 60; i <= 75; ++i) expected[i] = s(-1);
  EXPECT_EQ(zero.initial(), expected);
}

TEST(ConsistencyConstraints, AllZeroRowGivesTheListedValues) {
  const Rows zero;
  std::vector<XFieldElement> expected(kConsistencyConstraintCount, x(0));
  expected[1] = s(9);
  expected[15] = s(36);
  // 4294967295 is 2^32 − 1, the gap between a zero high half and one of all ones. With the inverse
  // cell also 0, the constraint is left with minus that gap.
  for (size_t i = 23; i <= 26; ++i) expected[i] = s(-4294967295);
  expected[63] = s(1);
  // Constraints 76 + k belong to derived column k and have the form column − definition. With the
  // column at 0 they show minus the definition: 24 for columns 1 and 5, and 20160 for column 7
  // below.
  expected[77] = expected[81] = s(-24);
  expected[83] = s(-20160);
  EXPECT_EQ(zero.consistency(), expected);
}

// Every derived column at the value of its defining polynomial (as the table layouts write it
// over column indices) satisfies its defining constraint, and raising the column by one raises
// exactly that constraint by one.
TEST(DerivedColumns, DefiningConstraintsMatchTheirIndependentDefinitions) {
  std::mt19937_64 rng(42);
  for (int trial = 0; trial < 20; ++trial) {
    Rows r = random_rows(rng);
    if (trial % 2) {  // small values, so that some factors vanish
      for (auto& v : r.main) v = b(rng() % 70);
    }
    // Has to follow the overwrite with small values, or the derived cells would still be those of
    // no row at all.
    fill_derived_columns(r);
    const auto initial = r.initial();
    const auto consistency = r.consistency();
    EXPECT_EQ(initial[29], x(0));
    EXPECT_EQ(initial[30], x(0));
    for (size_t k = 0; k < 18; ++k) EXPECT_EQ(consistency[76 + k], x(0)) << "CDL" << k;

    for (size_t k = 0; k < 2; ++k) {
      // A new copy for each k keeps one raised column from affecting the check of the next.
      Rows bumped = r;
      bumped.initial_dl(k) += b(1);
      const auto after = bumped.initial();
      EXPECT_EQ(after[29 + k], x(1)) << "InitialDegreeLowering" << k;
    }
    for (size_t k = 0; k < 18; ++k) {
      Rows bumped = r;
      bumped.consistency_dl(k) += b(1);
      EXPECT_EQ(bumped.consistency()[76 + k], x(1)) << "ConsistencyDegreeLowering" << k;
    }
  }
}

TEST(InitialConstraints, HashAsFirstInstruction) {
  Rows r;
  // hash is opcode 18: instruction bits 1 and 4.
  r[t::ProcessorMainColumn::CurrentInstruction] = b(18);
  r[t::ProcessorMainColumn::InstructionBit1] = b(1);
  r[t::ProcessorMainColumn::InstructionBit4] = b(1);
  fill_derived_columns(r);
  // kP − 1 is −1 in the field. Both derived values depend on the instruction bits set above, which
  // is why the fill comes after them.
  EXPECT_EQ(r.initial_dl(0), b(kP - 1));
  EXPECT_EQ(r.initial_dl(1), b(kP - 1));
  const XFieldElement indeterminate(b(5), b(6), b(7));
  r[ChallengeId::HashInputIndeterminate] = indeterminate;
  // The stack cells are zero, so hashing them adds nothing and the running evaluation has to equal
  // the indeterminate itself. Three nonzero coefficients make the check cover the whole extension
  // element. Aux cells and challenges can be set after the fill, which reads the main row only.
  r[t::ProcessorAuxColumn::HashInputEvalArg] = indeterminate;
  EXPECT_EQ(r.initial()[42], x(0));
  r[t::ProcessorAuxColumn::HashInputEvalArg] = x(1);
  EXPECT_NE(r.initial()[42], x(0));
}

TEST(InitialConstraints, ReceiveChunkRecomposesTheLimbs) {
  // With PrepareChunkIndeterminate = 1, constraint 59 is −(1 + S0 + … + S9) here; only
  // State0Limb0In = 1, so S0 = 2^−64 = p − 2^32 and the value is −1 − S0 = 2^32 − 1.
  Rows r;
  r[ChallengeId::PrepareChunkIndeterminate] = x(1);
  r[t::HashMainColumn::State0Limb0In] = b(1);
  EXPECT_EQ(r.initial()[59], x((uint64_t{1} << 32) - 1));
  // Each limb weighs its power of 2^16 times 2^−64.
  const std::pair<t::HashMainColumn, uint64_t> kLimbs[] = {
      {t::HashMainColumn::State2Limb3In, kP - 281474976645120},
      {t::HashMainColumn::State2Limb2In, kP - 4294967295},
      {t::HashMainColumn::State2Limb1In, kP - 281474976710656},
      {t::HashMainColumn::State2Limb0In, kP - 4294967296}};
  for (const auto& [limb, weight] : kLimbs) {
    // Starts from zero again for each limb, so that the sum in the constraint is 1 plus a single
    // weight.
    Rows one_limb;
    one_limb[ChallengeId::PrepareChunkIndeterminate] = x(1);
    one_limb[limb] = b(1);
    EXPECT_EQ(one_limb.initial()[59], -(x(1) + x(weight)));
  }
}

TEST(InitialConstraints, PaddingAndSectionStartSelectTheirTerms) {
  std::mt19937_64 rng(7);
  Rows r = random_rows(rng);
  // A padding row and a row that does not start a section should each leave a single term of their
  // constraints. The other cells stay random, so a term that failed to drop out would almost
  // surely show.
  r[t::CascadeMainColumn::IsPadding] = b(1);
  r[t::U32MainColumn::IsSectionStart] = b(0);
  const auto v = r.initial();
  EXPECT_EQ(v[76], r[t::CascadeAuxColumn::HashTableServerLogDerivative]);
  EXPECT_EQ(v[77], r[t::CascadeAuxColumn::LookupTableClientLogDerivative]);
  EXPECT_EQ(v[80], -r[t::U32AuxColumn::U32LookupServerLogDerivative]);
}

TEST(InitialConstraints, ColumnsAfterTheInitialSectionAreNotRead) {
  std::mt19937_64 rng(8);
  const Rows r = random_rows(rng);
  Rows changed = r;
  // Replaces every main column from the consistency section to the end, and below every aux column
  // after the execution columns. Equal results then show that the initial constraints take nothing
  // from there.
  for (size_t c = t::kMainConsistencyDegreeLowering.columns.begin; c < t::kNumMainColumns; ++c) {
    changed.main[c] = lumera::math::sample_bfield_element(rng);
  }
  for (size_t c = t::kNumExecutionAuxColumns; c < t::kNumAuxColumns; ++c) {
    changed.aux[c] = lumera::math::sample_xfield_element(rng);
  }
  EXPECT_EQ(changed.initial(), r.initial());
}

TEST(ConsistencyConstraints, CapacityOfModeThreeRoundZero) {
  Rows r;
  r[t::HashMainColumn::Mode] = b(3);
  fill_derived_columns(r);
  // In mode 3 and round 0 these two derived columns are factors of constraint 37, so they must be
  // nonzero for the constraint to bite.
  EXPECT_EQ(r.consistency_dl(1), b(24));
  EXPECT_EQ(r.consistency_dl(10), b(6));
  r[t::HashMainColumn::State10] = b(7);
  // 24 × 6 × 5 × (1 − 7) = −4320, that is p − 4320. With State10 = 1 the last factor is 0, which
  // is the value this mode demands in round 0.
  EXPECT_EQ(r.consistency()[37], s(24 * 6 * 5 * (1 - 7)));
  r[t::HashMainColumn::State10] = b(1);
  EXPECT_EQ(r.consistency()[37], x(0));
}

TEST(ConsistencyConstraints, RoundConstantsOfEachRound) {
  // The selector of round r is the product of (r − q) over the other rounds q in 0..5. Round 0
  // gives (−1)(−2)(−3)(−4)(−5) = −120, and round 2 gives 2 × 1 × (−1)(−2)(−3) = −12.
  const int64_t kSelectorAtOwnRound[] = {-120, 24, -12, 12, -24};
  const auto& k = lumera::tip5::TIP5_ROUND_CONSTANTS;
  for (uint64_t round = 0; round <= 5; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Rows r;
    r[t::HashMainColumn::RoundNumber] = b(round);
    for (size_t i = 0; i < 16; ++i) {
      // The table is flat with 16 constants to a round. Round 5 lies past its end, so arbitrary
      // values stand there and the constraints must accept them.
      const BFieldElement constant = round < 5 ? k[16 * round + i] : b(1000 + i);
      r.main[t::main_column(t::shifted(t::HashMainColumn::RoundConstant0, i))] = constant;
    }
    fill_derived_columns(r);
    auto v = r.consistency();
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(v[43 + i], x(0)) << i;
    // One more than the constant: the row's own selector times 1 (round 5 is free).
    for (size_t i = 0; i < 16; ++i) {
      r.main[t::main_column(t::shifted(t::HashMainColumn::RoundConstant0, i))] += b(1);
    }
    v = r.consistency();
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(v[43 + i], round < 5 ? s(kSelectorAtOwnRound[round]) : x(0)) << i;
    }
  }
}

TEST(ConsistencyConstraints, HighHalfAllOnesNeedsZeroLowHalfAndInverse) {
  Rows r;
  const BFieldElement inverse = b(4294967295).inverse();
  for (size_t j = 1; j < 4; ++j) {  // states 1..3 all zero: G_j = 2^32 − 1, inverse set
    r.main[t::main_column(t::shifted(t::HashMainColumn::State0HighGapInverse, j))] = inverse;
  }
  // Both high limbs at 65535 give a high half of 65535 × 2^16 + 65535 = 2^32 − 1, so state 0 has
  // gap 0 and its inverse cell must stay 0.
  r[t::HashMainColumn::State0Limb3In] = b(65535);
  r[t::HashMainColumn::State0Limb2In] = b(65535);
  auto in_range = [](const std::vector<XFieldElement>& v) {
    std::set<size_t> nonzero;
    // Constraints 19..30 come in three groups of four, one constraint per state: 19 + j checks the
    // inverse cell, 23 + j the gap and 27 + j the low half.
    for (size_t i = 19; i <= 30; ++i) {
      if (!v[i].is_zero()) nonzero.insert(i);
    }
    return nonzero;
  };
  EXPECT_EQ(in_range(r.consistency()), std::set<size_t>{});
  Rows with_inverse = r;
  with_inverse[t::HashMainColumn::State0HighGapInverse] = b(1);
  EXPECT_EQ(in_range(with_inverse.consistency()), (std::set<size_t>{19}));
  Rows with_low = r;
  // High half all ones with low half 0 is p − 1, the largest canonical value. A low half of 1
  // gives p itself, a second spelling of 0, and constraint 27 rejects it.
  with_low[t::HashMainColumn::State0Limb0In] = b(1);
  EXPECT_EQ(in_range(with_low.consistency()), (std::set<size_t>{27}));
}

TEST(ConsistencyConstraints, ValuesLieInTheBaseField) {
  std::mt19937_64 rng(9);
  for (int trial = 0; trial < 10; ++trial) {
    for (const XFieldElement& v : random_rows(rng).consistency()) {
      // A base-field value embedded in the extension has its two upper coefficients at zero.
      EXPECT_TRUE(v.coefficients[1].is_zero() && v.coefficients[2].is_zero());
    }
  }
}

// Scaling every row value by t makes constraint i a polynomial in t of degree exactly its
// multiplier: its (k+1)-th finite difference over t = 0..k+1 vanishes, its k-th does not.
TEST(DegreeMultipliers, MatchTheEvaluatorsDegreeInTheRowValues) {
  std::mt19937_64 rng(10);
  const Rows base = random_rows(rng);
  std::vector<std::vector<XFieldElement>> initial, consistency;
  // Six samples are enough for a fifth difference, which covers multipliers up to 4. A larger
  // multiplier would need more steps here. The challenges are not scaled, since they do not count
  // towards the degree.
  for (uint64_t step = 0; step <= 5; ++step) {
    Rows r = base;
    for (auto& v : r.main) v *= b(step);
    for (auto& v : r.aux) v *= b(step);
    initial.push_back(r.initial());
    consistency.push_back(r.consistency());
  }
  auto difference = [](const std::vector<std::vector<XFieldElement>>& values, size_t i,
                       size_t order) {
    std::vector<XFieldElement> d;
    for (size_t t = 0; t <= order; ++t) d.push_back(values[t][i]);
    // Each round replaces neighbours by their difference and shortens the live part by one. For t²
    // the samples 0, 1, 4 become 1, 3 and then 2, while 0, 1, 4, 9 end at 0 after three rounds.
    for (size_t round = 0; round < order; ++round) {
      for (size_t t = 0; t + 1 < d.size() - round; ++t) d[t] = d[t + 1] - d[t];
    }
    return d[0];
  };
  auto check = [&](const std::vector<std::vector<XFieldElement>>& values,
                   std::span<const int64_t> multipliers) {
    for (size_t i = 0; i < multipliers.size(); ++i) {
      const auto k = static_cast<size_t>(multipliers[i]);
      // The k-th difference is k! times the coefficient of t^k, so a zero here would mean the
      // declared multiplier is too high; the next check fails if it is too low.
      EXPECT_FALSE(difference(values, i, k).is_zero()) << "constraint " << i;
      EXPECT_TRUE(difference(values, i, k + 1).is_zero()) << "constraint " << i;
    }
  };
  check(initial, kInitialDegreeMultipliers);
  check(consistency, kConsistencyDegreeMultipliers);
}

TEST(Evaluators, ExtensionFieldMainRowsAgreeWithBaseFieldRows) {
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 5; ++trial) {
    const Rows r = random_rows(rng);
    std::vector<XFieldElement> lifted;
    // Embeds each base element in the extension field, so both row types carry the same values and
    // must give the same results.
    for (const BFieldElement v : r.main) lifted.emplace_back(v);
    const MainRow<XFieldElement> main(lifted.data(), lifted.size(), 1);
    EXPECT_EQ(
        evaluate_initial_constraints(main, AuxRow(r.aux.data(), r.aux.size(), 1), r.challenges),
        r.initial());
    EXPECT_EQ(evaluate_consistency_constraints(main), r.consistency());
  }
}

TEST(Evaluators, ReadStridedRows) {
  // Two interleaved rows, as a column-major table of height 2 holds them.
  std::mt19937_64 rng(12);
  const Rows first = random_rows(rng), second = random_rows(rng);
  std::vector<BFieldElement> main(2 * t::kNumMainColumns);
  std::vector<XFieldElement> aux(2 * t::kNumAuxColumns);
  for (size_t c = 0; c < t::kNumMainColumns; ++c) {
    main[2 * c] = first.main[c];
    main[2 * c + 1] = second.main[c];
  }
  for (size_t c = 0; c < t::kNumAuxColumns; ++c) {
    aux[2 * c] = first.aux[c];
    aux[2 * c + 1] = second.aux[c];
  }
  // Starts at the second row: column c is found at 2c + 1. Reading with stride 1 would mix cells
  // of the two rows and change the result.
  const MainRow<BFieldElement> row1(main.data() + 1, t::kNumMainColumns, 2);
  EXPECT_EQ(evaluate_initial_constraints(row1, AuxRow(aux.data() + 1, t::kNumAuxColumns, 2),
                                         second.challenges),
            second.initial());
  EXPECT_EQ(evaluate_consistency_constraints(row1), second.consistency());
}

TEST(Evaluators, ShortViewsAreRefusedBeforeAnyValue) {
  const Rows r;
  // 3 is not among the values a zero row produces, so any entry written before the refusal would
  // be visible.
  std::vector<XFieldElement> out(kInitialConstraintCount, x(3));
  auto initial = [&](size_t main_len, size_t aux_len, size_t challenges_len) {
    evaluate_initial_constraints(MainRow<BFieldElement>(r.main.data(), main_len, 1),
                                 AuxRow(r.aux.data(), aux_len, 1),
                                 ChallengeRow(r.challenges.data(), challenges_len), out);
  };
  // The shortest lengths that are accepted; each case below takes one off a single length.
  EXPECT_NO_THROW(initial(151, 49, 63));
  struct Lengths {
    size_t main, aux, challenges;
  };
  for (const Lengths& l : {Lengths{150, 49, 63}, Lengths{151, 48, 63}, Lengths{151, 49, 62}}) {
    std::fill(out.begin(), out.end(), x(3));
    EXPECT_THAT([&] { initial(l.main, l.aux, l.challenges); },
                ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
    EXPECT_EQ(out, std::vector<XFieldElement>(kInitialConstraintCount, x(3)));
  }
  std::vector<XFieldElement> consistency(kConsistencyConstraintCount);
  // 169 is 151 plus the 18 consistency derived columns, and 168 cuts off the last of them.
  EXPECT_NO_THROW(evaluate_consistency_constraints(MainRow<BFieldElement>(r.main.data(), 169, 1),
                                                   std::span<XFieldElement>(consistency)));
  EXPECT_THAT(
      [&] {
        evaluate_consistency_constraints(MainRow<BFieldElement>(r.main.data(), 168, 1),
                                         std::span<XFieldElement>(consistency));
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
  // The main row is long enough here, so the output length is what gets refused, with a message of
  // its own.
  std::vector<XFieldElement> short_out(kConsistencyConstraintCount - 1);
  EXPECT_THAT(
      [&] {
        evaluate_consistency_constraints(MainRow<BFieldElement>(r.main.data(), 379, 1),
                                         std::span<XFieldElement>(short_out));
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("wrong length")));
}

}  // namespace
}  // namespace orvik_air::constraints
