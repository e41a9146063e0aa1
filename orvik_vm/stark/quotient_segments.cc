/*
 * Splits a quotient polynomial into four interleaved segments, hashes rows of segment values and
 * builds the rows a proof opens. The polynomials from split_into_segments are what
 * out_of_domain_quotient_segments and one overload of revealed_quotient_segment_rows evaluate; the
 * hashing functions and the other overload read a table with one column per segment. Main and
 * auxiliary rows go through fixed_rows, which returns a wrong row length as an error value,
 * whereas a bad table shape or index panics through LUMERA_CHECK.
 */
#include "orvik_vm/stark/quotient_segments.h"

#include <algorithm>
#include <utility>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"

namespace orvik_vm::stark {
namespace {

using error::RowLengthMismatch;
using lumera::tip5::Tip5;

constexpr std::size_t kRowElements = 3 * kNumQuotientSegments;  // 12
constexpr std::size_t kRowsPerTask = 256;

// Turns rows of run-time length into arrays of kWidth. The first row of another length ends the
// conversion with the expected and the actual length, and the rows converted so far are dropped.
// No rows in gives no rows out.
template <std::size_t kWidth, typename FF>
tl::expected<std::vector<std::array<FF, kWidth>>, ProvingError> fixed_rows(
    std::vector<std::vector<FF>> rows) {
  std::vector<std::array<FF, kWidth>> out;
  out.reserve(rows.size());
  for (const std::vector<FF>& row : rows) {
    if (row.size() != kWidth)
      return tl::unexpected(ProvingError{RowLengthMismatch{kWidth, row.size()}});
    std::array<FF, kWidth>& fixed = out.emplace_back();
    std::copy(row.begin(), row.end(), fixed.begin());
  }
  return out;
}

// The twelve coefficients of a row, segment 0's first.
void flatten_row(StridedSpan<const XFieldElement> row, std::span<BFieldElement> out) {
  LUMERA_CHECK(row.size() == kNumQuotientSegments, "a quotient segment row has 4 values");
  for (std::size_t i = 0; i < kNumQuotientSegments; ++i) {
    // Segment i owns the three elements from 3 * i, so segment 2 fills 6 to 8. Both callers pass a
    // span of exactly kRowElements.
    std::copy(row[i].coefficients.begin(), row[i].coefficients.end(), out.begin() + 3 * i);
  }
}

}  // namespace

// Coefficient j goes to segment j mod 4 at position j / 4, so the quotient at X is the sum over i
// of X^i times segment i at X^4. Trailing zeros are dropped first; the zero polynomial gives four
// empty segments.
SegmentPolynomials split_into_segments(Polynomial<XFieldElement> quotient) {
  std::vector<XFieldElement> coefficients = std::move(quotient).into_coefficients();
  while (!coefficients.empty() && coefficients.back().is_zero()) coefficients.pop_back();
  const std::size_t n = coefficients.size();
  SegmentPolynomials segments;
  for (std::size_t i = 0; i < kNumQuotientSegments; ++i) {
    std::vector<XFieldElement> segment;
    // The exact number of indices i, i + 4, ... below n: n = 6 gives 2, 2, 1, 1. The test n > i
    // keeps the unsigned subtraction from wrapping.
    segment.reserve(n > i ? (n - i + kNumQuotientSegments - 1) / kNumQuotientSegments : 0);
    for (std::size_t j = i; j < n; j += kNumQuotientSegments) segment.push_back(coefficients[j]);
    segments[i] = Polynomial<XFieldElement>(std::move(segment));
  }
  return segments;
}

Digest hash_quotient_segment_row(StridedSpan<const XFieldElement> row) {
  std::array<BFieldElement, kRowElements> elements;
  flatten_row(row, elements);
  return Tip5::hash_varlen(elements);
}

std::vector<Digest> hash_quotient_segment_rows(MatrixView<const XFieldElement> table) {
  std::vector<Digest> digests(table.n_rows());
  write_quotient_segment_row_digests(table, digests);
  return digests;
}

void write_quotient_segment_row_digests(MatrixView<const XFieldElement> table,
                                        std::span<Digest> digests) {
  LUMERA_CHECK(table.n_columns() == kNumQuotientSegments, "a quotient segment row has 4 values");
  LUMERA_CHECK(digests.size() == table.n_rows(), "one digest per row is needed");
  // Each task fills only digests lo to hi - 1, so tasks share no output and need no lock.
  lumera::parallel_for(0, table.n_rows(), kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
    // The rows of this task side by side, hashed together.
    std::vector<BFieldElement> block((hi - lo) * kRowElements);
    for (std::size_t r = lo; r < hi; ++r) {
      // Offsets in the block count from the task's first row: with lo = 256, row 258 starts at
      // element 24.
      flatten_row(table.row(r), std::span(block).subspan((r - lo) * kRowElements, kRowElements));
    }
    Tip5::hash_varlen_rows(block, kRowElements, kRowElements, digests.subspan(lo, hi - lo));
  });
}

QuotientSegmentValues out_of_domain_quotient_segments(const SegmentPolynomials& segments,
                                                      const XFieldElement& point) {
  QuotientSegmentValues values;
  for (std::size_t k = 0; k < kNumQuotientSegments; ++k) {
    XFieldElement acc = XFieldElement::zero();
    const std::span<const XFieldElement> coefficients = segments[k].coefficients();
    // Horner's rule from the highest coefficient down; a segment without coefficients evaluates to
    // zero.
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) acc = acc * point + *c;
    values[k] = acc;
  }
  return values;
}

tl::expected<std::vector<MainRow>, ProvingError> revealed_main_rows(
    std::vector<std::vector<BFieldElement>> rows) {
  return fixed_rows<proof_item::kNumMainColumns>(std::move(rows));
}

tl::expected<std::vector<AuxRow>, ProvingError> revealed_aux_rows(
    std::vector<std::vector<XFieldElement>> rows) {
  return fixed_rows<proof_item::kNumAuxColumns>(std::move(rows));
}

std::vector<QuotientSegmentValues> revealed_quotient_segment_rows(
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

std::vector<QuotientSegmentValues> revealed_quotient_segment_rows(
    std::span<const std::size_t> indices, const SegmentPolynomials& segments,
    const arithmetic_domain::ArithmeticDomain& fri_domain) {
  // All indices are checked before the parallel loop, so no evaluation starts when one is out of
  // range.
  for (const std::size_t r : indices) {
    LUMERA_CHECK(r < fri_domain.length, "revealed index outside the quotient segment table");
  }
  std::vector<QuotientSegmentValues> rows(indices.size());
  lumera::parallel_for(0, indices.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      // Row r of the codeword table belongs to the domain point offset * generator^r, so
      // evaluating there needs no table. A repeated index is evaluated again and keeps its place
      // in the result.
      const BFieldElement x = fri_domain.offset * fri_domain.generator.mod_pow_u64(indices[k]);
      for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
        const std::span<const XFieldElement> c = segments[s].coefficients();
        XFieldElement acc = XFieldElement::zero();
        // The test reads i before the decrement, so the unsigned counter still reaches coefficient
        // 0 and an empty segment skips the loop.
        for (std::size_t i = c.size(); i-- > 0;) acc = acc * x + c[i];
        rows[k][s] = acc;
      }
    }
  });
  return rows;
}

}  // namespace orvik_vm::stark
