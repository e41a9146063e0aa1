// CommittedTable: a matrix the prover has committed to (the main table, the aux table, the
// quotient segments) and the three things the proof reads of it afterwards: its Merkle root,
// its values at a point outside the domain, and its fixed-width rows at the FRI query indices
// with their authentication structure. How the rows are kept (the low-degree extension in
// memory, or recomputed from the trace columns when needed) is decided once, in `commit`, and
// stays inside; every answer is the same either way, for every pool size.
//
// The master-table instances are built from the `table::master_table` functions
// (`maybe_low_degree_extend_all_columns`, `fri_domain_row_tree`, `out_of_domain_row`,
// `weighted_sum_of_columns`, `reveal_rows`, ...); the quotient-segment instance from those of
// `stark::quotient`. One thread owns a committed table; its work fans out onto the pool.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/error/proving_error.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"
#include "orvik_vm/table/master_table/master_table.h"

namespace orvik_vm::stark {

using error::ProvingError;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::merkle_tree::MerkleTree;

// Rows of a committed matrix at the query indices, in index order, and the authentication
// structure that ties them to its root.
template <typename Row>
struct Opening {
  std::vector<Row> rows;
  std::vector<Digest> authentication_structure;
};

// What a committed matrix's rows and values are, per kind of matrix.
template <typename Source>
struct CommittedRows;
template <>
struct CommittedRows<table::master_table::MasterMainTable> {
  using Row = proof_item::MainRow;
  using OutOfDomainRow = proof_item::OodMainRowValues;
};
template <>
struct CommittedRows<table::master_table::MasterAuxTable> {
  using Row = proof_item::AuxRow;
  using OutOfDomainRow = proof_item::AuxRow;
};

template <typename Source>
class CommittedTable;

// A master table (MasterMainTable or MasterAuxTable) with the tree of its FRI-domain rows.
template <typename Table>
class CommittedTable {
 public:
  using Row = typename CommittedRows<Table>::Row;
  using OutOfDomainRow = typename CommittedRows<Table>::OutOfDomainRow;

  // Takes the table, keeps its low-degree extension as `lde::cache_extension` decides for
  // `caching` (absent: this thread's CONFIG, automatic: when it fits the memory; a refused
  // allocation means no extension), decides kept_coefficient_columns, and builds the tree of
  // its FRI-domain rows: from the extension, else on the FRI domain's cosets in the table's own
  // columns. Panics as `fri_domain_row_tree` does.
  [[nodiscard]] static CommittedTable commit(Table table,
                                             std::optional<config::LdeTraceCaching> caching);

  [[nodiscard]] Digest root() const { return tree_.root(); }

  // Whether the rows come from a kept extension.
  [[nodiscard]] bool keeps_extension() const { return table_.extended_matrix.has_value(); }
  // How many leading columns keep their interpolants' coefficients beside the table while the
  // just-in-time quotient stage walks its cosets, decided in `commit`: none with a kept
  // extension, else as many as kept_coefficient_columns allows (in the automatic mode, when
  // they also fit the memory available then).
  [[nodiscard]] std::size_t kept_coefficient_columns() const { return kept_coefficient_columns_; }
  // Frees the extension; the answers stay the same, recomputed from the trace columns.
  void release_extension() { table_.extended_matrix.reset(); }

  // The table itself, for the steps that read or transform its columns in place (which must
  // leave them as they were).
  [[nodiscard]] Table& table() { return table_; }
  [[nodiscard]] const Table& table() const { return table_; }

  // Every column's randomized interpolant at `point` (out_of_domain_row), as the fixed-width
  // row of the table; the row-length error for a table of another width.
  [[nodiscard]] tl::expected<OutOfDomainRow, ProvingError> evaluate_at(
      const XFieldElement& point) const;

  // sum_j weights[j] * (randomized interpolant of column j) (weighted_sum_of_columns).
  [[nodiscard]] Polynomial<XFieldElement> weighted_sum_of_columns(
      std::vector<XFieldElement> weights) const;

  // The FRI-domain rows at `indices` (reveal_rows) as fixed-width rows, and their
  // authentication structure; the row-length error, or the tree's error for an index it
  // refuses.
  [[nodiscard]] tl::expected<Opening<Row>, ProvingError> open(
      std::span<const std::size_t> indices) const;

 private:
  CommittedTable(Table table, MerkleTree tree, std::size_t kept_coefficient_columns)
      : table_(std::move(table)),
        tree_(std::move(tree)),
        kept_coefficient_columns_(kept_coefficient_columns) {}

  Table table_;
  MerkleTree tree_;
  std::size_t kept_coefficient_columns_ = 0;
};

// The four quotient segments with the tree of their codeword table on the FRI domain. The
// codeword table lives only while the tree is built; the opened rows come from the segments.
template <>
class CommittedTable<quotient::SegmentPolynomials> {
 public:
  using Row = proof_item::QuotientSegmentValues;
  using OutOfDomainRow = proof_item::QuotientSegmentValues;

  // The tree whose leaf r is the digest of row r of `codewords` (the segments at FRI-domain
  // point r); the tree's error for a row count that is not a power of two.
  [[nodiscard]] static tl::expected<CommittedTable, ProvingError> commit(
      quotient::SegmentPolynomials segments, quotient::SegmentCodewords codewords,
      const arithmetic_domain::ArithmeticDomain& fri_domain);

  [[nodiscard]] Digest root() const { return tree_.root(); }
  [[nodiscard]] const quotient::SegmentPolynomials& segments() const { return segments_; }

  // The four segments at `point` (z^4 for the out-of-domain point z).
  [[nodiscard]] OutOfDomainRow evaluate_at(const XFieldElement& point) const;

  // sum_k weights[k] * segment_k; Panic "one weight per quotient segment is needed" unless
  // there are four weights.
  [[nodiscard]] Polynomial<XFieldElement> weighted_sum_of_columns(
      std::span<const XFieldElement> weights) const;

  // The segments at FRI-domain point r for each index r, and their authentication structure.
  // Panics "revealed index outside the quotient segment table" for an index outside the
  // domain; the tree's error otherwise.
  [[nodiscard]] tl::expected<Opening<Row>, ProvingError> open(
      std::span<const std::size_t> indices) const;

 private:
  CommittedTable(quotient::SegmentPolynomials segments,
                 arithmetic_domain::ArithmeticDomain fri_domain, MerkleTree tree)
      : segments_(std::move(segments)), fri_domain_(fri_domain), tree_(std::move(tree)) {}

  quotient::SegmentPolynomials segments_;
  arithmetic_domain::ArithmeticDomain fri_domain_;
  MerkleTree tree_;
};

using CommittedMainTable = CommittedTable<table::master_table::MasterMainTable>;
using CommittedAuxTable = CommittedTable<table::master_table::MasterAuxTable>;
using CommittedQuotientSegments = CommittedTable<quotient::SegmentPolynomials>;

extern template class CommittedTable<table::master_table::MasterMainTable>;
extern template class CommittedTable<table::master_table::MasterAuxTable>;

}  // namespace orvik_vm::stark
