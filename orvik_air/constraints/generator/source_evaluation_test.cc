// The degree-lowering fills against the constraint source itself: every derived cell that a
// fill writes equals its defining polynomial, evaluated by walking the parsed expression over
// the table's cells, apart from the generated code.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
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
#include "orvik_air/constraints/generator/catalog.h"
#include "orvik_air/constraints/generator/circuit.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints::generator {
namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
constexpr size_t kMainColumns = table::kNumMainColumns;
constexpr size_t kAuxColumns = table::kNumAuxColumns;

const ColumnCatalog& catalog() {
  static const ColumnCatalog instance;
  return instance;
}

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
  size_t n = 0;
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  std::vector<XFieldElement> challenges;

  void fill() {
    DegreeLoweringTable::fill_derived_main_columns(main, n, kMainColumns);
    DegreeLoweringTable::fill_derived_aux_columns(main, n, kMainColumns, aux, n, kAuxColumns,
                                                  challenges);
  }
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
  for (size_t i = 0; i < n * table::kNumExecutionMainColumns; ++i) {
    t.main[i] = small ? BFieldElement(rng() % 8) : lumera::math::sample_bfield_element(rng);
  }
  for (size_t i = 0; i < n * table::kNumExecutionAuxColumns; ++i) {
    t.aux[i] = lumera::math::sample_xfield_element(rng);
  }
  for (size_t r = 0; r < n; ++r) {
    t.aux[table::kRandomizerColumn * n + r] = lumera::math::sample_xfield_element(rng);
  }
  for (auto& v : t.challenges) v = lumera::math::sample_xfield_element(rng);
  return t;
}

Column column_of(const Expr& e) {
  const std::optional<Column> c = catalog().column(e.table, e.name);
  if (!c) lumera::panic("no such column: " + e.table + "." + e.name);
  return *c;
}

// The expression's value on rows r and r + 1 of the tables.
XFieldElement evaluate(const Expr& e, const Tables& t, size_t r) {
  switch (e.op) {
    case Op::kConst: return XFieldElement(BFieldElement(e.value));
    case Op::kRoundConstant: return XFieldElement(lumera::tip5::TIP5_ROUND_CONSTANTS[e.value]);
    case Op::kMain:
    case Op::kAux: return t.cell(column_of(e), e.next ? r + 1 : r);
    case Op::kChallenge: return t.challenges[*catalog().challenge(e.name)];
    case Op::kNeg: return -evaluate(*e.a, t, r);
    case Op::kAdd: return evaluate(*e.a, t, r) + evaluate(*e.b, t, r);
    case Op::kSub: return evaluate(*e.a, t, r) - evaluate(*e.b, t, r);
    case Op::kMul: return evaluate(*e.a, t, r) * evaluate(*e.b, t, r);
    case Op::kPow: return evaluate(*e.a, t, r).mod_pow_u64(e.value);
  }
  lumera::panic("unknown operation");
}

TEST(DerivedColumns, EveryFilledCellIsItsDefiningPolynomialOverTheSource) {
  constexpr size_t kRows = 4;
  std::mt19937_64 rng(61);
  size_t definitions[kKindCount] = {};
  for (int trial = 0; trial < 6; ++trial) {
    Tables t = random_tables(rng, kRows, trial % 2 == 0);
    t.fill();
    for (const Kind kind : {Kind::kInitial, Kind::kConsistency, Kind::kTransition}) {
      definitions[static_cast<int>(kind)] = 0;
      for (const Constraint& c : source().constraints[static_cast<int>(kind)]) {
        if (!c.defined) continue;
        ++definitions[static_cast<int>(kind)];
        const Column column = column_of(*c.defined);
        const size_t filled_rows = kind == Kind::kTransition ? kRows - 1 : kRows;
        for (size_t r = 0; r < filled_rows; ++r) {
          ASSERT_EQ(t.cell(column, r), evaluate(*c.body, t, r))
              << kind_name(kind) << " " << c.index << ", row " << r << ", trial " << trial;
        }
        if (kind == Kind::kTransition) {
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

}  // namespace
}  // namespace orvik_air::constraints::generator
