/*
 * Fills the derived columns of column-major tables in place, splitting the rows into chunks that
 * run in parallel. Shapes are checked before the first write; the per-row fills then get strided
 * views, in which column c of row r lies at data + r + c * n_rows. For the main table, the
 * sections that read a single row finish before the section that also reads the next row starts.
 * The aux fill takes that finished main table as input.
 */
#include "orvik_air/constraints/degree_lowering.h"

#include <fmt/format.h>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {
namespace {

// Callers pass the required value as left, since the message prints the two sides in that order.
void check_equal(size_t left, size_t right) {
  if (left != right) {
    lumera::panic_fmt("assertion `left == right` failed\n  left: {}\n right: {}", left, right);
  }
}

}  // namespace

void fill_initial_and_consistency_degree_lowering(std::span<BFieldElement> matrix, size_t n_rows) {
  LUMERA_CHECK(n_rows != 0 && matrix.size() == n_rows * table::kNumMainColumns,
               "the main table must have 379 columns");
  constexpr size_t kMinRowsPerChunk = 1024;
  lumera::parallel_for(0, n_rows, kMinRowsPerChunk, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const MutableRowView<BFieldElement> row(matrix.data() + r, table::kNumMainColumns, n_rows);
      // The initial fill goes first because the consistency fill reads columns 0..150, which
      // include the two written here.
      fill_initial_degree_lowering(row);
      fill_consistency_degree_lowering(row);
    }
  });
}

void DegreeLoweringTable::fill_derived_main_columns(std::span<BFieldElement> matrix, size_t n_rows,
                                                    size_t n_columns) {
  check_equal(table::kNumMainColumns, n_columns);
  LUMERA_CHECK(n_rows != 0 && matrix.size() == n_rows * n_columns,
               "the main table must hold n_rows × 379 cells");
  fill_initial_and_consistency_degree_lowering(matrix, n_rows);
  constexpr size_t kMinRowsPerChunk = 256;
  // The last row has no successor, so the range ends at n_rows − 1; one row gives an empty range,
  // and the check above keeps 0 − 1 from wrapping. A chunk's last row reads the next chunk's first
  // row, but only its columns 0..148, which no fill writes.
  lumera::parallel_for(0, n_rows - 1, kMinRowsPerChunk, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const MutableRowView<BFieldElement> row(matrix.data() + r, n_columns, n_rows);
      const MainRow<BFieldElement> next(matrix.data() + r + 1, n_columns, n_rows);
      fill_transition_degree_lowering(row, next);
    }
  });
}

void DegreeLoweringTable::fill_derived_aux_columns(std::span<const BFieldElement> main,
                                                   size_t main_rows, size_t main_columns,
                                                   std::span<XFieldElement> aux, size_t aux_rows,
                                                   size_t aux_columns, ChallengeRow challenges) {
  check_equal(table::kNumMainColumns, main_columns);
  check_equal(table::kNumAuxColumns, aux_columns);
  check_equal(main_rows, aux_rows);
  LUMERA_CHECK(main_rows != 0 && main.size() == main_rows * main_columns &&
                   aux.size() == aux_rows * aux_columns,
               "the tables must hold rows × columns cells");
  const size_t n = main_rows;
  constexpr size_t kMinRowsPerChunk = 256;
  // Chunks share a row only for reading here too: the successor's aux columns 0..48 are inputs,
  // while writes go to columns 49..86 of the current row.
  lumera::parallel_for(0, n - 1, kMinRowsPerChunk, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      fill_aux_transition_degree_lowering(
          MainRow<BFieldElement>(main.data() + r, main_columns, n),
          MainRow<BFieldElement>(main.data() + r + 1, main_columns, n),
          MutableRowView<XFieldElement>(aux.data() + r, aux_columns, n),
          AuxRow(aux.data() + r + 1, aux_columns, n), challenges);
    }
  });
}

}  // namespace orvik_air::constraints
