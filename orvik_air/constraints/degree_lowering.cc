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

}  // namespace orvik_air::constraints
