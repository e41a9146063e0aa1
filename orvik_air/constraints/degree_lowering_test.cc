/*
 * Checks the column fills against independently written definitions, known values and the
 * constraint evaluators. The comparison tests fill seeded random tables and compare whole rows or
 * tables, so a write outside the derived columns fails too. Table fills are repeated under
 * different pool sizes to show that the result does not depend on how rows are split. Other tests
 * change cells that a row must not read, or pass wrong shapes and expect a panic. The aux tests
 * start from a main table whose derived columns are already filled.
 */
#include "orvik_air/constraints/degree_lowering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/constraints/testing/derived_column_definitions.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
constexpr size_t kColumns = table::kNumMainColumns;

// Draws all 379 columns, derived ones included, so a fill that skipped a column would leave a
// mismatch. Small values lie in 0..69 and can hit the roots of factors such as cur[142] − 4, which
// samples from the whole field almost never do.
std::vector<BFieldElement> random_row(std::mt19937_64& rng, bool small) {
  std::vector<BFieldElement> row(kColumns);
  for (auto& v : row)
    v = small ? BFieldElement(rng() % 70) : lumera::math::sample_bfield_element(rng);
  return row;
}

TEST(DegreeLoweringFill, WritesTheIndependentlyWrittenDefinitions) {
  std::mt19937_64 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<BFieldElement> before = random_row(rng, trial % 2 == 1);
    std::vector<BFieldElement> row = before;
    const MutableRowView<BFieldElement> view(row.data(), row.size(), 1);
    fill_initial_degree_lowering(view);
    fill_consistency_degree_lowering(view);

    std::vector<BFieldElement> expected = before;
    // Each definition reads the row as updated so far, so the list order matters: column 150
    // depends on column 149 and must see its new value, not the random one.
    for (const auto& [column, f] : test_definitions::derived_column_definitions()) {
      expected[column] = f(expected);
    }
    EXPECT_EQ(row, expected);
    // The defining constraints vanish on the filled row.
    const MainRow<BFieldElement> main(row.data(), row.size(), 1);
    // The fills read only main columns, so a zero aux row and zero challenges are enough for the
    // two initial values checked below.
    std::vector<XFieldElement> aux(table::kNumAuxColumns), challenges(63);
    const auto initial =
        evaluate_initial_constraints(main, AuxRow(aux.data(), aux.size(), 1), challenges);
    const auto consistency = evaluate_consistency_constraints(main);
    // Initial values 29 and 30 cover columns 149 and 150, and consistency values 76..93 cover
    // columns 151..168.
    EXPECT_TRUE(initial[29].is_zero() && initial[30].is_zero());
    for (size_t k = 0; k < 18; ++k) EXPECT_TRUE(consistency[76 + k].is_zero()) << k;
  }
}

TEST(DegreeLoweringFill, ColumnMajorTableOnThePool) {
  constexpr size_t kRows = 2048;  // two chunks
  std::mt19937_64 rng(4);
  std::vector<BFieldElement> matrix(kRows * kColumns);
  for (auto& v : matrix) v = BFieldElement(rng() % 70);
  std::vector<BFieldElement> expected = matrix;
  for (size_t r = 0; r < kRows; ++r) {
    std::vector<BFieldElement> row(kColumns);
    for (size_t c = 0; c < kColumns; ++c) row[c] = expected[c * kRows + r];
    // The local row is updated along with expected, because later definitions can read columns
    // that earlier ones set.
    for (const auto& [column, f] : test_definitions::derived_column_definitions()) {
      expected[column * kRows + r] = f(row);
      row[column] = expected[column * kRows + r];
    }
  }
  for (const size_t threads : {1, 4}) {
    std::vector<BFieldElement> filled = matrix;
    lumera::with_pool_threads(threads,
                              [&] { fill_initial_and_consistency_degree_lowering(filled, kRows); });
    EXPECT_EQ(filled, expected) << threads << " threads";
  }
}

TEST(DegreeLoweringFill, RefusesShortRowsAndTables) {
  std::vector<BFieldElement> row(kColumns);
  EXPECT_THAT(
      [&] {
        // Column 150 is the largest index written, so 150 elements are one too few. The storage
        // behind the view still holds 379, so the view's length alone triggers the panic.
        fill_initial_degree_lowering({row.data(), 150, 1});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
  EXPECT_THAT(
      [&] {
        fill_consistency_degree_lowering({row.data(), 168, 1});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
  // Four rows of 378 columns give 1512 cells where 4 * 379 = 1516 are required.
  std::vector<BFieldElement> matrix(4 * (kColumns - 1));
  EXPECT_THAT([&] { fill_initial_and_consistency_degree_lowering(matrix, 4); },
              ThrowsMessage<lumera::Panic>(HasSubstr("379 columns")));
}

// A column-major table of n rows with random execution columns and zero derived columns.
std::vector<BFieldElement> random_table(std::mt19937_64& rng, size_t n, bool small) {
  std::vector<BFieldElement> matrix(n * kColumns);
  // Only columns 0..148 are drawn. The zeros left in the derived columns let tests recognise cells
  // that no fill has written, such as the last row's transition columns.
  for (size_t c = 0; c < table::kNumExecutionMainColumns; ++c) {
    for (size_t r = 0; r < n; ++r) {
      matrix[c * n + r] =
          small ? BFieldElement(rng() % 70) : lumera::math::sample_bfield_element(rng);
    }
  }
  return matrix;
}

TEST(DerivedMainColumns, EverySectionMatchesTheIndependentDefinitions) {
  constexpr size_t kRows = 600;  // more than one chunk of rows
  std::mt19937_64 rng(8);
  const std::vector<BFieldElement> matrix = random_table(rng, kRows, true);
  std::vector<BFieldElement> expected = matrix;
  auto row_of = [&](const std::vector<BFieldElement>& m, size_t r) {
    std::vector<BFieldElement> row(kColumns);
    for (size_t c = 0; c < kColumns; ++c) row[c] = m[c * kRows + r];
    return row;
  };
  for (size_t r = 0; r < kRows; ++r) {
    std::vector<BFieldElement> row = row_of(matrix, r);
    for (const auto& [column, f] : test_definitions::derived_column_definitions()) {
      row[column] = f(row);
    }
    // Row 599 has no successor, so its transition columns stay zero in expected, matching the
    // fill, which stops at row 598.
    if (r + 1 < kRows) {
      // The successor comes from the unfilled matrix, which is enough because the transition
      // section reads only columns 0..148 of the next row.
      const std::vector<BFieldElement> next = row_of(matrix, r + 1);
      for (const auto& [column, f] : test_definitions::transition_column_definitions()) {
        row[column] = f(row, next);
      }
    }
    for (size_t c = 0; c < kColumns; ++c) expected[c * kRows + r] = row[c];
  }
  for (const size_t threads : {1, 8}) {
    std::vector<BFieldElement> filled = matrix;
    lumera::with_pool_threads(
        threads, [&] { DegreeLoweringTable::fill_derived_main_columns(filled, kRows, kColumns); });
    EXPECT_EQ(filled, expected) << threads << " threads";
    std::vector<BFieldElement> twice = filled;
    // Filling again must change nothing: the inputs in columns 0..148 are untouched, and derived
    // cells are recomputed from them rather than accumulated.
    DegreeLoweringTable::fill_derived_main_columns(twice, kRows, kColumns);
    EXPECT_EQ(twice, filled) << "a second fill";
  }
}

TEST(DerivedMainColumns, KnownValuesAndRowDependence) {
  constexpr size_t kRows = 4;
  const uint64_t p = BFieldElement::kP;
  auto cell = [](std::vector<BFieldElement>& m, size_t r, size_t c) -> BFieldElement& {
    return m[c * kRows + r];
  };
  // Writes the opcode's seven bits, lowest first, to columns 12..18. For 18 = 0b0010010 that sets
  // columns 13 and 16; for 33 = 0b0100001, columns 12 and 17.
  auto with_opcode = [&](std::vector<BFieldElement>& m, size_t r, uint32_t opcode) {
    for (size_t bit = 0; bit < 7; ++bit) cell(m, r, 12 + bit) = BFieldElement((opcode >> bit) & 1);
  };
  std::vector<BFieldElement> m(kRows * kColumns);
  with_opcode(m, 0, 18);  // hash
  with_opcode(m, 1, 1);   // push
  with_opcode(m, 2, 33);  // dup
  DegreeLoweringTable::fill_derived_main_columns(m, kRows, kColumns);
  EXPECT_EQ(cell(m, 0, 149), BFieldElement(p - 1));
  EXPECT_EQ(cell(m, 0, 150), BFieldElement(p - 1));
  EXPECT_EQ(cell(m, 1, 210), BFieldElement(1));
  EXPECT_EQ(cell(m, 2, 211), BFieldElement(p - 1));
  // cur[12] = 1 gives 0 in 149 and 169; cur[149] = 0 forces cur[150] = 0.
  for (size_t c : {149, 150, 169}) EXPECT_EQ(cell(m, 1, c), BFieldElement(0)) << c;
  // The last row keeps zero in the transition columns, its other derived columns filled.
  for (size_t c = 169; c < kColumns; ++c) ASSERT_EQ(cell(m, kRows - 1, c), BFieldElement(0)) << c;
  // No opcode was set in row 3, so cur[142] = 0 and the value is (−4)(−6) = 24.
  EXPECT_EQ(cell(m, kRows - 1, 151 + 5), BFieldElement(24));  // (cur[142] − 4)(cur[142] − 6)

  // Row 0 depends on rows 0 and 1 only, never on row 2 or on the derived columns of row 1.
  std::mt19937_64 rng(9);
  std::vector<BFieldElement> base = random_table(rng, kRows, true);
  DegreeLoweringTable::fill_derived_main_columns(base, kRows, kColumns);
  std::vector<BFieldElement> changed = base;
  // base is already filled, so its row 0 is the reference. The second fill recomputes row 0 after
  // these edits, and a dependence on an edited cell would show up as a difference.
  for (size_t c = 0; c < kColumns; ++c) cell(changed, 2, c) += BFieldElement(1);
  for (size_t c = 149; c < kColumns; ++c) cell(changed, 1, c) += BFieldElement(1);
  DegreeLoweringTable::fill_derived_main_columns(changed, kRows, kColumns);
  for (size_t c = 149; c < kColumns; ++c) EXPECT_EQ(cell(changed, 0, c), cell(base, 0, c)) << c;
}

TEST(DerivedMainColumns, OneRowAndRefusedWidths) {
  std::mt19937_64 rng(10);
  std::vector<BFieldElement> one = random_table(rng, 1, false);
  const std::vector<BFieldElement> before = one;
  // With one row the transition range is empty, so columns 169..378 keep their zeros, while
  // columns 149..168 are still written.
  DegreeLoweringTable::fill_derived_main_columns(one, 1, kColumns);
  for (size_t c = 0; c < 149; ++c) EXPECT_EQ(one[c], before[c]) << c;
  for (size_t c = 169; c < kColumns; ++c) EXPECT_EQ(one[c], BFieldElement(0)) << c;
  EXPECT_NE(one[151 + 5], BFieldElement(0));  // a random U32 instruction is neither 4 nor 6
  for (const size_t width : {kColumns - 1, kColumns + 1}) {
    // The matrix does hold 4 * width cells, so the size check would pass and only the width
    // comparison can fail.
    std::vector<BFieldElement> m(4 * width, BFieldElement(3));
    const std::vector<BFieldElement> untouched = m;
    EXPECT_THAT(
        [&] { DegreeLoweringTable::fill_derived_main_columns(m, 4, width); },
        ThrowsMessage<lumera::Panic>(HasSubstr(
            "assertion `left == right` failed\n  left: 379\n right: " + std::to_string(width))));
    EXPECT_EQ(m, untouched) << width;
  }
}

// Random tables for the aux fill: the main table filled (derived columns included), random aux
// columns 0..48 and 87, random challenges.
struct AuxFillTables {
  size_t n;
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  std::vector<XFieldElement> challenges;

  AuxFillTables(std::mt19937_64& rng, size_t rows)
      : n(rows),
        main(random_table(rng, rows, true)),
        aux(rows * table::kNumAuxColumns),
        challenges(63) {
    // The aux fill reads the main table's transition columns, so they must be filled before fill()
    // is called.
    DegreeLoweringTable::fill_derived_main_columns(main, n, kColumns);
    for (size_t c = 0; c < table::kNumAuxColumns; ++c) {
      // Skips columns 49..86, which stay zero until fill() writes them; column 87 is drawn so that
      // tests can see it left alone.
      if (c >= table::kNumExecutionAuxColumns && c != table::kRandomizerColumn) continue;
      for (size_t r = 0; r < n; ++r) aux[c * n + r] = lumera::math::sample_xfield_element(rng);
    }
    for (auto& v : challenges) v = lumera::math::sample_xfield_element(rng);
  }
  void fill() {
    DegreeLoweringTable::fill_derived_aux_columns(main, n, kColumns, aux, n, table::kNumAuxColumns,
                                                  challenges);
  }
  XFieldElement& at(size_t r, size_t c) { return aux[c * n + r]; }
};

TEST(DerivedAuxColumns, FillsEveryRowButTheLastOnAnyPool) {
  constexpr size_t kRows = 600;  // more than one chunk of rows
  std::mt19937_64 rng(12);
  AuxFillTables t(rng, kRows);
  const std::vector<XFieldElement> before = t.aux;
  std::vector<XFieldElement> filled[2];
  for (const size_t threads : {1, 8}) {
    AuxFillTables copy = t;
    lumera::with_pool_threads(threads, [&] { copy.fill(); });
    // The comparison serves as an index: one thread stores into slot 0, eight threads into slot 1.
    filled[threads == 8] = copy.aux;
  }
  EXPECT_EQ(filled[0], filled[1]);
  // t keeps its original main table and challenges, which the row-by-row check and the second fill
  // below need alongside the filled aux table.
  t.aux = filled[0];
  for (size_t c = 0; c < table::kNumAuxColumns; ++c) {
    const bool derived = c >= 49 && c < 87;
    for (size_t r = 0; r < kRows; ++r) {
      if (!derived || r == kRows - 1) {
        ASSERT_EQ(t.at(r, c), before[c * kRows + r]) << r << ", " << c;
      }
    }
    if (derived) {
      // Derived cells start at zero, so a nonzero value shows that the column was written. Random
      // inputs make a true zero practically impossible.
      EXPECT_FALSE(t.at(0, c).is_zero()) << c;
    }
  }
  // The row-by-row fill over copies of the two rows gives the same values.
  for (const size_t r : {size_t{0}, size_t{299}, kRows - 2}) {
    std::vector<BFieldElement> main(kColumns), next_main(kColumns);
    std::vector<XFieldElement> aux(table::kNumAuxColumns), next_aux(table::kNumAuxColumns);
    for (size_t c = 0; c < kColumns; ++c) {
      main[c] = t.main[c * kRows + r];
      next_main[c] = t.main[c * kRows + r + 1];
    }
    for (size_t c = 0; c < table::kNumAuxColumns; ++c) {
      // The derived columns in before are zero in both rows. Agreement therefore shows that the
      // fill neither needs old derived values in the current row nor depends on those of the next
      // row.
      aux[c] = before[c * kRows + r];
      next_aux[c] = before[c * kRows + r + 1];
    }
    fill_aux_transition_degree_lowering({main.data(), kColumns, 1}, {next_main.data(), kColumns, 1},
                                        {aux.data(), aux.size(), 1},
                                        {next_aux.data(), next_aux.size(), 1}, t.challenges);
    for (size_t c = 49; c < 87; ++c) EXPECT_EQ(t.at(r, c), aux[c]) << r << ", " << c;
  }
  std::vector<XFieldElement> twice = t.aux;
  t.fill();
  EXPECT_EQ(t.aux, twice) << "a second fill";
}

TEST(DerivedAuxColumns, RowDependenceAndKnownColumns) {
  constexpr size_t kRows = 4;
  std::mt19937_64 rng(13);
  AuxFillTables t(rng, kRows);
  t.fill();
  // Column 58 is auxcur[6] · auxcur[55].
  EXPECT_EQ(t.at(0, 58), t.at(0, 6) * t.at(0, 55));
  // Row 0 reads neither row 2, nor column 87, nor the derived aux columns of row 1, nor main
  // column 7 of row 1.
  AuxFillTables changed = t;
  for (size_t c = 0; c < kColumns; ++c) changed.main[c * kRows + 2] += BFieldElement(1);
  changed.main[7 * kRows + 1] += BFieldElement(1);
  for (size_t c = 0; c < table::kNumAuxColumns; ++c) changed.at(2, c) += XFieldElement::one();
  for (size_t c = 49; c < 88; ++c) changed.at(1, c) += XFieldElement::one();
  for (size_t r = 0; r < kRows; ++r) changed.at(r, 87) += XFieldElement::one();
  changed.fill();
  for (size_t c = 49; c < 87; ++c) EXPECT_EQ(changed.at(0, c), t.at(0, c)) << c;

  // One row: nothing is written.
  AuxFillTables one(rng, 1);
  const std::vector<XFieldElement> untouched = one.aux;
  one.fill();
  EXPECT_EQ(one.aux, untouched);
}

TEST(DerivedAuxColumns, RefusesWrongShapesInOrderBeforeAnyWrite) {
  struct Case {
    size_t main_columns, aux_columns, main_rows, aux_rows;
    const char* message;
  };
  const Case cases[] = {
      {378, 88, 4, 4, "left: 379\n right: 378"},
      {380, 88, 4, 4, "left: 379\n right: 380"},
      {379, 87, 4, 4, "left: 88\n right: 87"},
      {379, 88, 4, 5, "left: 4\n right: 5"},
      {379, 88, 5, 4, "left: 5\n right: 4"},
      // The main width is checked first, then the aux width, then the rows.
      {378, 87, 4, 5, "left: 379\n right: 378"},
      {379, 87, 4, 5, "left: 88\n right: 87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Both tables are allocated at the declared shape, so the cell-count check cannot be what
    // fails. The nonzero filler in aux helps to expose a write made before the panic.
    const std::vector<BFieldElement> main(c.main_rows * c.main_columns, BFieldElement(3));
    std::vector<XFieldElement> aux(c.aux_rows * c.aux_columns, XFieldElement(BFieldElement(5)));
    const std::vector<XFieldElement> untouched = aux;
    const std::vector<XFieldElement> challenges(63);
    EXPECT_THAT(
        [&] {
          DegreeLoweringTable::fill_derived_aux_columns(main, c.main_rows, c.main_columns, aux,
                                                        c.aux_rows, c.aux_columns, challenges);
        },
        ThrowsMessage<lumera::Panic>(
            HasSubstr(std::string("assertion `left == right` failed\n  ") + c.message)));
    EXPECT_EQ(aux, untouched);
  }
}

}  // namespace
}  // namespace orvik_air::constraints
