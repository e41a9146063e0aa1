// The generated code against the constraint source itself, evaluated by walking the parsed
// expressions over the cells, apart from the generated code: every derived cell that a fill
// writes equals its defining polynomial, and every evaluator's values and weighted sums equal
// the constraints' values on random rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/constraints/generator/catalog.h"
#include "orvik_air/constraints/generator/circuit.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints::generator {
namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
constexpr size_t kMainColumns = table::kNumMainColumns;
constexpr size_t kAuxColumns = table::kNumAuxColumns;

// One instance for the whole program, since the evaluation below looks up a name at every leaf.
const ColumnCatalog& catalog() {
  static const ColumnCatalog instance;
  return instance;
}

// Parsed once, on first use, and shared by all tests; its path is a macro that the build must
// define.
const ConstraintSet& source() {
  static const ConstraintSet set = [] {
    std::ifstream in(ORVIK_AIR_CONSTRAINT_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    return parse_source(text.str(), ORVIK_AIR_CONSTRAINT_SOURCE, catalog());
  }();
  return set;
}

// Both master tables, column-major, and the challenges.
struct Tables {
  // The number of rows, and so also the distance between neighbouring columns: row r of column j
  // lies at j * n + r.
  size_t n = 0;
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  std::vector<XFieldElement> challenges;

  // The main columns come first, because definitions of aux columns may read derived main ones.
  void fill() {
    DegreeLoweringTable::fill_derived_main_columns(main, n, kMainColumns);
    DegreeLoweringTable::fill_derived_aux_columns(main, n, kMainColumns, aux, n, kAuxColumns,
                                                  challenges);
  }
  // Lifts a main cell into the extension field, so both tables' cells have one type. With n = 4,
  // row 3 of column 2 is element 2 * 4 + 3 = 11.
  [[nodiscard]] XFieldElement cell(const Column& c, size_t r) const {
    return c.aux ? aux[c.index * n + r] : XFieldElement(main[c.index * n + r]);
  }
};

// Random execution columns (small values in `small` tables, so that selectors and factors
// vanish now and then), random aux columns 0..48 and 87, zero derived columns.
Tables random_tables(std::mt19937_64& rng, size_t n, bool small) {
  Tables t{n, std::vector<BFieldElement>(n * kMainColumns),
           std::vector<XFieldElement>(n * kAuxColumns),
           std::vector<XFieldElement>(challenge_id::kNumChallenges)};
  // The execution columns come first in the column-major layout, so the first n *
  // kNumExecutionMainColumns elements are exactly these columns.
  for (size_t i = 0; i < n * table::kNumExecutionMainColumns; ++i) {
    // Small values are 0..7, so a cell is zero about one time in eight; over the full field a zero
    // would practically never come up.
    t.main[i] = small ? BFieldElement(rng() % 8) : lumera::math::sample_bfield_element(rng);
  }
  for (size_t i = 0; i < n * table::kNumExecutionAuxColumns; ++i) {
    t.aux[i] = lumera::math::sample_xfield_element(rng);
  }
  // The randomizer column does not follow the execution aux columns directly, so it needs its own
  // loop; the derived aux columns stay zero until fill().
  for (size_t r = 0; r < n; ++r) {
    t.aux[table::kRandomizerColumn * n + r] = lumera::math::sample_xfield_element(rng);
  }
  for (auto& v : t.challenges) v = lumera::math::sample_xfield_element(rng);
  return t;
}

// Panics on an unknown name, so that a mismatch between source and catalog stops the test with the
// column's name.
Column column_of(const Expr& e) {
  const std::optional<Column> c = catalog().column(e.table, e.name);
  if (!c) lumera::panic("no such column: " + e.table + "." + e.name);
  return *c;
}

// The expression's value on rows r and r + 1 of the tables.
XFieldElement evaluate(const Expr& e, const Tables& t, size_t r) {
  switch (e.op) {
    case Op::kConst: return XFieldElement(BFieldElement(e.value));
    // Here the node's value is an index into the round constants, not the constant itself.
    case Op::kRoundConstant: return XFieldElement(lumera::tip5::TIP5_ROUND_CONSTANTS[e.value]);
    case Op::kMain:
    case Op::kAux: return t.cell(column_of(e), e.next ? r + 1 : r);
    case Op::kChallenge: return t.challenges[*catalog().challenge(e.name)];
    case Op::kNeg: return -evaluate(*e.a, t, r);
    case Op::kAdd: return evaluate(*e.a, t, r) + evaluate(*e.b, t, r);
    case Op::kSub: return evaluate(*e.a, t, r) - evaluate(*e.b, t, r);
    case Op::kMul: return evaluate(*e.a, t, r) * evaluate(*e.b, t, r);
    // The exponent is held in the node's value; a is the only operand.
    case Op::kPow: return evaluate(*e.a, t, r).mod_pow_u64(e.value);
  }
  lumera::panic("unknown operation");
}

TEST(DerivedColumns, EveryFilledCellIsItsDefiningPolynomialOverTheSource) {
  // Four rows give three row pairs for the transition definitions.
  constexpr size_t kRows = 4;
  std::mt19937_64 rng(61);
  size_t definitions[kKindCount] = {};
  for (int trial = 0; trial < 6; ++trial) {
    // Even trials use small values, odd ones the full field.
    Tables t = random_tables(rng, kRows, trial % 2 == 0);
    t.fill();
    for (const Kind kind : {Kind::kInitial, Kind::kConsistency, Kind::kTransition}) {
      // Reset in each trial, so the totals checked at the end are those of one trial and not the
      // sum of six.
      definitions[static_cast<int>(kind)] = 0;
      for (const Constraint& c : source().constraints[static_cast<int>(kind)]) {
        // Constraints that define no column say nothing about the fills and are covered by the
        // evaluator tests below.
        if (!c.defined) continue;
        ++definitions[static_cast<int>(kind)];
        const Column column = column_of(*c.defined);
        // A transition definition may read row r + 1, which the last row lacks, so 3 of the 4 rows
        // are compared.
        const size_t filled_rows = kind == Kind::kTransition ? kRows - 1 : kRows;
        for (size_t r = 0; r < filled_rows; ++r) {
          // The body is the right side of the := and is evaluated after all fills, so a definition
          // that reads another derived column sees its final value.
          ASSERT_EQ(t.cell(column, r), evaluate(*c.body, t, r))
              << kind_name(kind) << " " << c.index << ", row " << r << ", trial " << trial;
        }
        if (kind == Kind::kTransition) {
          // The fill must leave the last row alone, where the cell still has the zero from
          // random_tables.
          EXPECT_TRUE(t.cell(column, kRows - 1).is_zero()) << c.index;
        }
      }
    }
  }
  // The source defines every derived column: 2 + 18 main, 210 main and 38 aux in transition.
  EXPECT_EQ(definitions[static_cast<int>(Kind::kInitial)], 2u);
  EXPECT_EQ(definitions[static_cast<int>(Kind::kConsistency)], 18u);
  EXPECT_EQ(definitions[static_cast<int>(Kind::kTransition)], 248u);
}

// One row and its successor of both tables, the main rows in the base or the extension field,
// and the challenges.
template <typename M>
struct Rows {
  std::vector<M> main, next_main;
  std::vector<XFieldElement> aux, next_aux, challenges;

  // The counterpart of Tables::cell: the next row is a separate vector here, so e.next chooses the
  // vector and the index stays the column's.
  [[nodiscard]] XFieldElement leaf(const Expr& e) const {
    const Column c = column_of(e);
    if (c.aux) return (e.next ? next_aux : aux)[c.index];
    return XFieldElement((e.next ? next_main : main)[c.index]);
  }
};

// The expression's value on the rows.
template <typename M>
XFieldElement evaluate(const Expr& e, const Rows<M>& rows) {
  switch (e.op) {
    case Op::kConst: return XFieldElement(BFieldElement(e.value));
    case Op::kRoundConstant: return XFieldElement(lumera::tip5::TIP5_ROUND_CONSTANTS[e.value]);
    case Op::kMain:
    case Op::kAux: return rows.leaf(e);
    case Op::kChallenge: return rows.challenges[*catalog().challenge(e.name)];
    case Op::kNeg: return -evaluate(*e.a, rows);
    case Op::kAdd: return evaluate(*e.a, rows) + evaluate(*e.b, rows);
    case Op::kSub: return evaluate(*e.a, rows) - evaluate(*e.b, rows);
    case Op::kMul: return evaluate(*e.a, rows) * evaluate(*e.b, rows);
    case Op::kPow: return evaluate(*e.a, rows).mod_pow_u64(e.value);
  }
  lumera::panic("unknown operation");
}

// Random rows: any value, or in `small` rows values below 4 so that selectors, deselectors and
// factors vanish now and then.
BFieldElement random_element(std::mt19937_64& rng, bool small, BFieldElement) {
  // The unnamed last parameter only selects the overload by its type; its value is not read.
  return small ? BFieldElement(rng() % 4) : lumera::math::sample_bfield_element(rng);
}
// Small extension elements have a first coefficient in 0..3, a second in 0..1 and a third of 0.
// That is eight values, of which one is zero and half lie in the base field.
XFieldElement random_element(std::mt19937_64& rng, bool small, const XFieldElement&) {
  if (!small) return lumera::math::sample_xfield_element(rng);
  return XFieldElement(BFieldElement(rng() % 4), BFieldElement(rng() % 2), BFieldElement(0));
}

template <typename M>
Rows<M> random_rows(std::mt19937_64& rng, bool small) {
  // Passes each element as the argument that selects the overload, so one lambda serves base- and
  // extension-field vectors.
  const auto fill = [&](auto& v, size_t n) {
    v.resize(n);
    for (auto& e : v) e = random_element(rng, small, e);
  };
  Rows<M> r;
  // All columns are drawn independently, the derived ones included, so the rows do not satisfy the
  // constraints. The values compared are then mostly nonzero, and a wrong term cannot hide behind
  // a constraint that holds.
  fill(r.main, kMainColumns);
  fill(r.next_main, kMainColumns);
  fill(r.aux, kAuxColumns);
  fill(r.next_aux, kAuxColumns);
  r.challenges.resize(challenge_id::kNumChallenges);
  // The challenges come from the full field even when the rows are small.
  for (auto& c : r.challenges) c = lumera::math::sample_xfield_element(rng);
  return r;
}

// Each kind's generated values on the rows, in constraint order.
template <typename M>
std::vector<XFieldElement> generated_values(Kind kind, const Rows<M>& r) {
  const MainRow<M> main{std::span<const M>(r.main)}, next_main{std::span<const M>(r.next_main)};
  const AuxRow aux{std::span<const XFieldElement>(r.aux)};
  const AuxRow next_aux{std::span<const XFieldElement>(r.next_aux)};
  switch (kind) {
    case Kind::kInitial: return evaluate_initial_constraints(main, aux, r.challenges);
    case Kind::kConsistency: return evaluate_consistency_constraints(main);
    case Kind::kTransition:
      return evaluate_transition_constraints(main, aux, next_main, next_aux, r.challenges);
    case Kind::kTerminal: return evaluate_terminal_constraints(main, aux, r.challenges);
  }
  return {};
}

// Only for base-field main rows, the element type for which weighted sums are generated.
XFieldElement generated_weighted_sum(Kind kind, const Rows<BFieldElement>& r,
                                     std::span<const XFieldElement> w) {
  const MainRow<BFieldElement> main{std::span<const BFieldElement>(r.main)};
  const MainRow<BFieldElement> next_main{std::span<const BFieldElement>(r.next_main)};
  const AuxRow aux{std::span<const XFieldElement>(r.aux)};
  const AuxRow next_aux{std::span<const XFieldElement>(r.next_aux)};
  switch (kind) {
    case Kind::kInitial: return evaluate_initial_constraints_weighted(main, aux, r.challenges, w);
    case Kind::kConsistency: return evaluate_consistency_constraints_weighted(main, w);
    case Kind::kTransition:
      return evaluate_transition_constraints_weighted(main, aux, next_main, next_aux, r.challenges,
                                                      w);
    case Kind::kTerminal: return evaluate_terminal_constraints_weighted(main, aux, r.challenges, w);
  }
  return {};
}

template <typename M>
void expect_generated_values_are_the_sources(const Rows<M>& rows, const std::string& trace) {
  for (const Kind kind : {Kind::kInitial, Kind::kConsistency, Kind::kTransition, Kind::kTerminal}) {
    const std::vector<Constraint>& list = source().constraints[static_cast<int>(kind)];
    const std::vector<XFieldElement> values = generated_values(kind, rows);
    // Must come before the loop, which indexes both lists together. A fatal failure leaves only
    // this function, so the remaining trials still run.
    ASSERT_EQ(values.size(), list.size()) << kind_name(kind);
    for (size_t i = 0; i < list.size(); ++i) {
      // For a constraint that defines a column, this compares the column minus its body, not the
      // body alone.
      ASSERT_EQ(values[i], evaluate(*list[i].value, rows))
          << kind_name(kind) << " " << i << ", " << trace;
    }
  }
}

// Of the 48 trials, every third one, 16 in all, uses small rows. Each trial draws separate rows
// for the two main-row types.
TEST(GeneratedEvaluators, EveryValueIsTheSourcesOnRandomRows) {
  // The fixed seed repeats the same sequence of draws in each run, so a reported trial can be
  // reproduced.
  std::mt19937_64 rng(62);
  for (int trial = 0; trial < 48; ++trial) {
    const bool small = trial % 3 == 0;
    const std::string trace = "trial " + std::to_string(trial);
    expect_generated_values_are_the_sources(random_rows<BFieldElement>(rng, small),
                                            trace + ", base-field main rows");
    expect_generated_values_are_the_sources(random_rows<XFieldElement>(rng, small),
                                            trace + ", extension-field main rows");
  }
}

TEST(GeneratedEvaluators, WeightedSumsAreTheSourcesOnRandomRows) {
  std::mt19937_64 rng(63);
  // Sized for the transition constraints; each kind uses a prefix, so no kind may have more
  // constraints than that one.
  std::vector<XFieldElement> weights(kTransitionConstraintCount);
  for (int trial = 0; trial < 48; ++trial) {
    const Rows<BFieldElement> rows = random_rows<BFieldElement>(rng, trial % 3 == 0);
    for (const Kind kind :
         {Kind::kInitial, Kind::kConsistency, Kind::kTransition, Kind::kTerminal}) {
      const std::vector<Constraint>& list = source().constraints[static_cast<int>(kind)];
      // Random weights, and now and then a zero one or a one.
      for (XFieldElement& w : weights) {
        // A weight is zero one time in eight and one just as often.
        const uint64_t pick = rng() % 8;
        w = pick == 0   ? XFieldElement::zero()
            : pick == 1 ? XFieldElement::one()
                        : lumera::math::sample_xfield_element(rng);
      }
      // The span has exactly as many weights as the kind has constraints, because the weighted
      // sums refuse any other length.
      const std::span<const XFieldElement> w(weights.data(), list.size());
      XFieldElement expected = XFieldElement::zero();
      // Weight i belongs to constraint i in the order of the source.
      for (size_t i = 0; i < list.size(); ++i) expected += w[i] * evaluate(*list[i].value, rows);
      ASSERT_EQ(generated_weighted_sum(kind, rows, w), expected)
          << kind_name(kind) << ", trial " << trial;
    }
  }
}

TEST(GeneratedEvaluators, WeightedSumsRefuseTheWrongNumberOfWeights) {
  std::mt19937_64 rng(64);
  const Rows<BFieldElement> rows = random_rows<BFieldElement>(rng, false);
  // One more than the largest count used, so that the span of count + 1 weights stays inside the
  // vector for the transition constraints too.
  const std::vector<XFieldElement> weights(kTransitionConstraintCount + 1);
  for (const Kind kind : {Kind::kInitial, Kind::kConsistency, Kind::kTransition, Kind::kTerminal}) {
    const size_t count = source().constraints[static_cast<int>(kind)].size();
    // One too few and one too many. The lower case needs at least one constraint in each kind,
    // since count is unsigned.
    for (const size_t n : {count - 1, count + 1}) {
      // The matcher calls the lambda itself and checks both the exception's type and its message.
      EXPECT_THAT(
          [&] {
            (void)generated_weighted_sum(kind, rows, {weights.data(), n});
          },
          testing::ThrowsMessage<lumera::Panic>(
              testing::HasSubstr("weights have the wrong length")))
          << kind_name(kind) << " " << n;
    }
  }
}

}  // namespace
}  // namespace orvik_air::constraints::generator
