// What the prover reads of a committed master table, each a way of evaluating the columns'
// randomized interpolants (column interpolant over the trace domain plus the trace domain's
// zerofier times the column's trace randomizer) without keeping them: the out-of-domain row at
// a point, the weighted sum of all columns as one polynomial, and the rows at FRI-domain
// indices, read from the cached extension or recomputed.
//
// The kernels work on `TableColumns`, a borrowed description of a table's columns, so that
// they serve both master tables (FF = BFieldElement for the main table, XFieldElement for the
// aux table) and tables of any width; the overloads on MasterMainTable / MasterAuxTable check
// the widths. Read-only on the table; the work fans out over columns or rows on the pool and
// the results do not depend on the thread count.
#pragma once

#include <cstddef>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/error/proving_error.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/table/master_table/trace_randomizer.h"

namespace orvik_vm::table::master_table {

using error::ProvingError;
using matrix_helper::Matrix;
using matrix_helper::MatrixView;

// A table's columns over the trace domain and what derives their randomizers.
template <typename FF>
struct TableColumns {
  MatrixView<const FF> matrix;     // n x C, column-major; n = trace_domain.length
  ArithmeticDomain trace_domain;   // row r at offset * generator^r
  RandomizerSeed randomizer_seed;  // the table's seed
  std::size_t randomizer_count = 0;

  [[nodiscard]] std::size_t n_columns() const { return matrix.n_columns(); }
  // Column j's trace randomizer, drawn afresh.
  [[nodiscard]] Polynomial<FF> trace_randomizer(std::size_t column) const {
    return trace_randomizer_for_column<FF>(randomizer_seed, column, n_columns(), randomizer_count);
  }
  // Column j's randomized interpolant, by one inverse NTT.
  [[nodiscard]] Polynomial<FF> randomized_interpolant(std::size_t column) const;
};

// ---- Kernels over TableColumns ----

// Entry j is column j's randomized interpolant at z, by the barycentric formula over the trace
// domain plus Z(z) times the randomizer at z. Throws Panic "Cannot do batch inversion on zero"
// for z on the trace domain, and "column is not contiguous" for a matrix that is not
// column-major.
template <typename FF>
[[nodiscard]] std::vector<XFieldElement> out_of_domain_row(const TableColumns<FF>& table,
                                                           const XFieldElement& z);

// sum_j weights[j] * (randomized interpolant of column j), from one interpolation of the
// weighted row sums plus the zerofier times the weighted sum of the randomizers. Throws Panic
// "one weight per column is needed" unless there are as many weights as columns.
template <typename FF>
[[nodiscard]] Polynomial<XFieldElement> weighted_sum_of_columns(const TableColumns<FF>& table,
                                                                std::vector<XFieldElement> weights);

// Row k is the randomized interpolants of all columns, in column order, at FRI-domain point
// indices[k] (offset * generator^indices[k]); indices in any order, repeats allowed. Read from
// `cached_extension` when given (row-major, on an evaluation domain whose length is a multiple
// of the FRI domain's: point i is its row i * (length / fri length)), else recomputed from the
// columns: below 100 indices each column is interpolated modulo the points' zerofier and
// evaluated through a zerofier tree, from 100 on interpolated in full and evaluated in a batch.
// Throws Panic "row index outside the FRI domain" on both paths for an index not below the FRI
// domain's length, and "the cached extension does not cover the FRI domain" for an extension
// whose row count is not a multiple of it.
template <typename FF>
[[nodiscard]] std::vector<std::vector<FF>> reveal_rows(const TableColumns<FF>& table,
                                                       const ArithmeticDomain& fri_domain,
                                                       const Matrix<FF>* cached_extension,
                                                       std::span<const std::size_t> indices);

// ---- The master tables ----

// The table's columns over its trace domain. Throws Panic "assertion failed: the table must
// have 379 columns" ("88") for a matrix of another width.
[[nodiscard]] TableColumns<BFieldElement> table_columns(const MasterMainTable& table);
[[nodiscard]] TableColumns<XFieldElement> table_columns(const MasterAuxTable& table);

// The kernels above on a master table; reveal_rows reads `extended_matrix` when present and
// compares indices with the length of `domains.fri`.
[[nodiscard]] std::vector<XFieldElement> out_of_domain_row(const MasterMainTable& table,
                                                           const XFieldElement& z);
[[nodiscard]] std::vector<XFieldElement> out_of_domain_row(const MasterAuxTable& table,
                                                           const XFieldElement& z);
[[nodiscard]] Polynomial<XFieldElement> weighted_sum_of_columns(const MasterMainTable& table,
                                                                std::vector<XFieldElement> weights);
[[nodiscard]] Polynomial<XFieldElement> weighted_sum_of_columns(const MasterAuxTable& table,
                                                                std::vector<XFieldElement> weights);
[[nodiscard]] std::vector<std::vector<BFieldElement>> reveal_rows(
    const MasterMainTable& table, std::span<const std::size_t> indices);
[[nodiscard]] std::vector<std::vector<XFieldElement>> reveal_rows(
    const MasterAuxTable& table, std::span<const std::size_t> indices);

// The list as the fixed out-of-domain row of its table, or the RowLengthMismatch error
// ("expected row of length 379 but got 378") for another length.
[[nodiscard]] tl::expected<proof_item::OodMainRowValues, ProvingError> try_to_main_row(
    std::vector<XFieldElement> row);
[[nodiscard]] tl::expected<proof_item::AuxRow, ProvingError> try_to_aux_row(
    std::vector<XFieldElement> row);

// The revealed rows as fixed-width rows, in order; RowLengthMismatch (379 or 88, and the
// length) for the first row of another width, and nothing of the rest.
[[nodiscard]] tl::expected<std::vector<proof_item::MainRow>, ProvingError> revealed_main_rows(
    std::vector<std::vector<BFieldElement>> rows);
[[nodiscard]] tl::expected<std::vector<proof_item::AuxRow>, ProvingError> revealed_aux_rows(
    std::vector<std::vector<XFieldElement>> rows);

}  // namespace orvik_vm::table::master_table
