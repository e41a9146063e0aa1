// Test code: the tests' reference for the opened quotient-segment rows, read from the segment
// codeword table itself (the prover evaluates the segments at the opened points instead).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/panic.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"

namespace orvik_vm::stark::quotient::testing {

// Row r of the table for each index r, in order, repeats kept. Throws Panic "revealed index
// outside the quotient segment table" for an index not below the row count.
[[nodiscard]] inline std::vector<QuotientSegmentValues> revealed_quotient_segment_rows(
    std::span<const std::size_t> indices, MatrixView<const XFieldElement> table) {
  LUMERA_CHECK(table.n_columns() == kNumQuotientSegments, "a quotient segment row has 4 values");
  std::vector<QuotientSegmentValues> rows;
  rows.reserve(indices.size());
  for (const std::size_t r : indices) {
    LUMERA_CHECK(r < table.n_rows(), "revealed index outside the quotient segment table");
    const StridedSpan<const XFieldElement> row = table.row(r);
    QuotientSegmentValues& fixed = rows.emplace_back();
    for (std::size_t i = 0; i < kNumQuotientSegments; ++i) fixed[i] = row[i];
  }
  return rows;
}

}  // namespace orvik_vm::stark::quotient::testing
