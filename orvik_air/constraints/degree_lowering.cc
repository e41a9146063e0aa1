#include "orvik_air/constraints/degree_lowering.h"

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {

void fill_initial_and_consistency_degree_lowering(std::span<BFieldElement> matrix, size_t n_rows) {
  LUMERA_CHECK(n_rows != 0 && matrix.size() == n_rows * table::kNumMainColumns,
               "the main table must have 379 columns");
  constexpr size_t kMinRowsPerChunk = 1024;
  lumera::parallel_for(0, n_rows, kMinRowsPerChunk, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const MutableRowView<BFieldElement> row(matrix.data() + r, table::kNumMainColumns, n_rows);
      fill_initial_degree_lowering(row);
      fill_consistency_degree_lowering(row);
    }
  });
}

void DegreeLoweringTable::fill_derived_main_columns(std::span<BFieldElement> matrix, size_t n_rows,
                                                    size_t n_columns) {
  LUMERA_CHECK(n_columns == table::kNumMainColumns, "the main table must have 379 columns");
  LUMERA_CHECK(n_rows != 0 && matrix.size() == n_rows * n_columns,
               "the main table must hold n_rows × 379 cells");
  fill_initial_and_consistency_degree_lowering(matrix, n_rows);
  constexpr size_t kMinRowsPerChunk = 256;
  lumera::parallel_for(0, n_rows - 1, kMinRowsPerChunk, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const MutableRowView<BFieldElement> row(matrix.data() + r, n_columns, n_rows);
      const MainRow<BFieldElement> next(matrix.data() + r + 1, n_columns, n_rows);
      fill_transition_degree_lowering(row, next);
    }
  });
}

}  // namespace orvik_air::constraints
