// The quotient segments after the quotient: the four segments and their codeword table on
// either caching path, the split of the combined quotient into its four segments, the
// segments' codewords, the Merkle leaves of the segment codeword table (row r: the segments
// at FRI-domain point r, stored in either order), the segments' values at an out-of-domain
// point, and the fixed-width rows the openings carry. The table kernels run on the pool and do
// not depend on the thread count; the rest is sequential.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/stark/quotient/jit_segments.h"
#include "orvik_vm/table/master_table/master_table.h"

namespace orvik_vm::stark::quotient {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using matrix_helper::MatrixView;
using matrix_helper::StridedSpan;
using proof_item::kNumQuotientSegments;
using proof_item::QuotientSegmentValues;

// The four quotient segments q_0..q_3 of the combined quotient q(X) = sum_i X^i q_i(X^4).
using SegmentPolynomials = std::array<Polynomial<XFieldElement>, kNumQuotientSegments>;

// The segment codeword table with its storage: row r holds the four segments at FRI-domain
// point r; column-major on the cached path, as the just-in-time path returns it otherwise.
struct SegmentCodewords {
  std::vector<XFieldElement> column_major;         // the cached path's
  matrix_helper::Matrix<XFieldElement> row_major;  // the just-in-time path's
  MatrixView<const XFieldElement> table;
};

// The four segments and their codeword table, on the cached path when both tables kept their
// extension, else just in time (and neither keeps it), keeping the `kept` columns'
// coefficients beside the tables (compute_quotient_segments_with_jit_lde).
[[nodiscard]] std::pair<SegmentPolynomials, SegmentCodewords> quotient_segments(
    table::master_table::MasterMainTable& main, table::master_table::MasterAuxTable& aux,
    const challenges::Challenges& challenges, std::span<const XFieldElement> weights,
    KeptCoefficientColumns kept);

// Segment i takes q's coefficients i, i + 4, i + 8, ... below its last nonzero one: q(X) =
// sum_i X^i segment_i(X^4). The zero polynomial gives four empty segments.
[[nodiscard]] SegmentPolynomials split_into_segments(Polynomial<XFieldElement> quotient);

// Tip5 hash_varlen of the row's twelve coefficients: segment 0's c0, c1, c2, then segments 1,
// 2 and 3. Throws Panic "a quotient segment row has 4 values" for another width.
[[nodiscard]] Digest hash_quotient_segment_row(StridedSpan<const XFieldElement> row);

// Digest r of row r written into `digests`, for every row of a table of 4 columns in either
// order: the leaves of the segment tree (Panic "one digest per row is needed").
void write_quotient_segment_row_digests(MatrixView<const XFieldElement> table,
                                        std::span<Digest> digests);

// The codewords on `fri_domain` of the four quotient segments, segment 0's first, joined: the
// column-major fri_domain.length x 4 quotient segment table.
[[nodiscard]] std::vector<XFieldElement> quotient_segment_codewords(
    const arithmetic_domain::ArithmeticDomain& fri_domain,
    std::span<const Polynomial<XFieldElement>, 4> segments);

// The four segments at `point` (z^4), segment 0 first, each by Horner's rule.
[[nodiscard]] QuotientSegmentValues out_of_domain_quotient_segments(
    const SegmentPolynomials& segments, const XFieldElement& point);

// The rows of the segment codeword table on `fri_domain` at `indices`, in order, repeats kept,
// without the table: the four segments at FRI-domain point r for each index r, each by Horner's
// rule, on the pool. Throws Panic "revealed index outside the quotient segment table" for an
// index not below the domain's length.
[[nodiscard]] std::vector<QuotientSegmentValues> revealed_quotient_segment_rows(
    std::span<const std::size_t> indices, const SegmentPolynomials& segments,
    const arithmetic_domain::ArithmeticDomain& fri_domain);

}  // namespace orvik_vm::stark::quotient
