/*
 * Turns the combined STARK quotient into four segment polynomials, evaluates them on the FRI
 * domain and hashes the rows of that table into digests. When both tables hold a cached extension,
 * the quotient is combined, interpolated, split and evaluated here; otherwise the just-in-time
 * routine delivers segments and table together. Either way the result is read through a strided
 * view, so the row hashing works the same for both storage orders. The point evaluations at the
 * end start from the segments' coefficients and need no table.
 */
#include "orvik_vm/stark/quotient/quotient_segments.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/stark/quotient/jit_segments.h"
#include "orvik_vm/stark/quotient/quotient.h"

namespace orvik_vm::stark::quotient {
namespace {

using lumera::tip5::Tip5;
using table::master_table::MasterAuxTable;
using table::master_table::MasterMainTable;

constexpr std::size_t kRowElements = 3 * kNumQuotientSegments;  // 12
constexpr std::size_t kRowsPerTask = 256;

// The twelve coefficients of a row, segment 0's first.
void flatten_row(StridedSpan<const XFieldElement> row, std::span<BFieldElement> out) {
  // The loop below reads four entries whatever the span's width is, so the width is checked first.
  // `out` must have room for twelve elements; segment i fills 3i to 3i + 2.
  LUMERA_CHECK(row.size() == kNumQuotientSegments, "a quotient segment row has 4 values");
  for (std::size_t i = 0; i < kNumQuotientSegments; ++i) {
    std::copy(row[i].coefficients.begin(), row[i].coefficients.end(), out.begin() + 3 * i);
  }
}

// The quotient-domain view of a cached extension: the whole extension when it is not longer
// than the quotient domain, else its rows 0, s, 2s, ... in place.
template <typename FF>
std::optional<MatrixView<const FF>> quotient_domain_view(
    const std::optional<matrix_helper::Matrix<FF>>& extension, const ArithmeticDomain& quotient) {
  if (!extension.has_value()) return std::nullopt;
  const MatrixView<const FF> all = extension->view();
  // Guards the division by the length below.
  LUMERA_CHECK(quotient.length != 0, "the quotient domain must not be empty");
  if (quotient.length >= all.n_rows()) return all;
  // With 32 extension rows and a quotient domain of 8 the step is 4, giving rows 0, 4, ..., 28.
  // Multiplying the row stride skips the others without a copy, so the view is valid only while
  // the extension lives.
  const std::size_t step = all.n_rows() / quotient.length;
  return MatrixView<const FF>(all.data(), quotient.length, all.n_columns(), all.row_stride() * step,
                              all.column_stride());
}

}  // namespace

std::pair<SegmentPolynomials, SegmentCodewords> quotient_segments(
    MasterMainTable& main, MasterAuxTable& aux, const Challenges& challenges,
    std::span<const XFieldElement> weights, KeptCoefficientColumns kept) {
  const table::master_table::ProofDomains& domains = main.domains;
  const auto main_view = quotient_domain_view(main.extended_matrix, domains.quotient);
  const auto aux_view = quotient_domain_view(aux.extended_matrix, domains.quotient);
  // One cached extension is not enough: the combination reads main and aux rows together.
  if (main_view.has_value() && aux_view.has_value()) {
    std::vector<XFieldElement> codeword = all_quotients_combined(
        *main_view, *aux_view, domains.trace, domains.quotient, challenges, weights);
    LUMERA_CHECK(codeword.size() == domains.quotient.length,
                 "the quotient codeword must have the quotient domain's length");
    // std::exchange moves the codeword out and leaves an empty vector, so its storage is not held
    // past this statement while the larger FRI-domain table is built.
    SegmentPolynomials segments =
        split_into_segments(Polynomial<XFieldElement>::fast_coset_interpolate(
            domains.quotient.offset, std::exchange(codeword, {})));
    SegmentCodewords codewords;
    codewords.column_major = quotient_segment_codewords(domains.fri, segments);
    // Row step 1 and column step fri.length: entry (r, c) lies at c * fri.length + r.
    codewords.table =
        MatrixView<const XFieldElement>(codewords.column_major.data(), domains.fri.length,
                                        kNumQuotientSegments, 1, domains.fri.length);
    // The view stays valid because moving a vector keeps its heap buffer. A copied
    // SegmentCodewords would have a view that still points at the source's buffer.
    return {std::move(segments), std::move(codewords)};
  }
  // A lone cached extension is dropped as well, which ends the views taken above; nothing below
  // reads them.
  main.extended_matrix.reset();
  aux.extended_matrix.reset();
  auto jit = compute_quotient_segments_with_jit_lde(main, aux, challenges, weights, kept);
  SegmentCodewords codewords;
  codewords.row_major = std::move(jit.codewords);
  // Taken after the move, so that it refers to the matrix returned beside it. std::as_const
  // selects the read-only view.
  codewords.table = std::as_const(codewords.row_major).view();
  LUMERA_CHECK(codewords.table.n_rows() == domains.fri.length &&
                   codewords.table.n_columns() == kNumQuotientSegments,
               "the segment codewords must have one row per FRI-domain point");
  return {std::move(jit.polynomials), std::move(codewords)};
}

// Takes the coefficients out of the polynomial, trims trailing zeros and deals the rest out in
// turn, so that no segment gets a padding zero from the end of the list.
SegmentPolynomials split_into_segments(Polynomial<XFieldElement> quotient) {
  std::vector<XFieldElement> coefficients = std::move(quotient).into_coefficients();
  while (!coefficients.empty() && coefficients.back().is_zero()) coefficients.pop_back();
  const std::size_t n = coefficients.size();
  SegmentPolynomials segments;
  for (std::size_t i = 0; i < kNumQuotientSegments; ++i) {
    std::vector<XFieldElement> segment;
    // Rounded-up share of the n - i coefficients from i on. For n = 5, segment 0 reserves (5 + 3)
    // / 4 = 2 and segment 1 reserves (4 + 3) / 4 = 1; with n at or below i the segment stays
    // empty.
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

void write_quotient_segment_row_digests(MatrixView<const XFieldElement> table,
                                        std::span<Digest> digests) {
  LUMERA_CHECK(table.n_columns() == kNumQuotientSegments, "a quotient segment row has 4 values");
  LUMERA_CHECK(digests.size() == table.n_rows(), "one digest per row is needed");
  // A task writes digests lo to hi - 1 and its own block, so tasks share no output and need no
  // lock.
  lumera::parallel_for(0, table.n_rows(), kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
    // The rows of this task side by side, hashed together.
    std::vector<BFieldElement> block((hi - lo) * kRowElements);
    for (std::size_t r = lo; r < hi; ++r) {
      // Offsets count from the task's first row: with lo = 256, row 258 starts at element 24 of
      // the block.
      flatten_row(table.row(r), std::span(block).subspan((r - lo) * kRowElements, kRowElements));
    }
    Tip5::hash_varlen_rows(block, kRowElements, kRowElements, digests.subspan(lo, hi - lo));
  });
}

std::vector<XFieldElement> quotient_segment_codewords(
    const ArithmeticDomain& fri_domain, std::span<const Polynomial<XFieldElement>, 4> segments) {
  const std::size_t n = fri_domain.length;
  std::vector<XFieldElement> table(segments.size() * n);
  lumera::parallel_for(0, segments.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      const std::vector<XFieldElement> codeword = fri_domain.evaluate(segments[k]);
      // A codeword of another length would run into the next segment's column or leave a gap.
      LUMERA_CHECK(codeword.size() == n,
                   fmt::format("a segment codeword of {} values on {} points", codeword.size(), n));
      // Column k starts at k * n, so tasks fill disjoint columns. With n = 256, segment 2 takes
      // entries 512 to 767.
      std::copy(codeword.begin(), codeword.end(), table.begin() + k * n);
    }
  });
  return table;
}

QuotientSegmentValues out_of_domain_quotient_segments(const SegmentPolynomials& segments,
                                                      const XFieldElement& point) {
  QuotientSegmentValues values;
  for (std::size_t k = 0; k < kNumQuotientSegments; ++k) {
    XFieldElement acc = XFieldElement::zero();
    const std::span<const XFieldElement> coefficients = segments[k].coefficients();
    // Starts at the highest coefficient. Coefficients 1, 5 at point 2 give 0 * 2 + 5 = 5, then 5 *
    // 2 + 1 = 11. A segment without coefficients leaves zero.
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) acc = acc * point + *c;
    values[k] = acc;
  }
  return values;
}

std::vector<QuotientSegmentValues> revealed_quotient_segment_rows(
    std::span<const std::size_t> indices, const SegmentPolynomials& segments,
    const arithmetic_domain::ArithmeticDomain& fri_domain) {
  // Checked before the parallel work because powers of the generator repeat with the domain's
  // length: index 64 on 64 points would quietly give row 0.
  for (const std::size_t r : indices) {
    LUMERA_CHECK(r < fri_domain.length, "revealed index outside the quotient segment table");
  }
  std::vector<QuotientSegmentValues> rows(indices.size());
  lumera::parallel_for(0, indices.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      // The point is in the base field, so the Horner steps below multiply an extension element by
      // a base element.
      const BFieldElement x = fri_domain.offset * fri_domain.generator.mod_pow_u64(indices[k]);
      for (std::size_t s = 0; s < kNumQuotientSegments; ++s) {
        const std::span<const XFieldElement> c = segments[s].coefficients();
        XFieldElement acc = XFieldElement::zero();
        // The test runs before the decrement, so the unsigned index still reaches 0 and an empty
        // segment skips the loop.
        for (std::size_t i = c.size(); i-- > 0;) acc = acc * x + c[i];
        rows[k][s] = acc;
      }
    }
  });
  return rows;
}

}  // namespace orvik_vm::stark::quotient
