/*
 * Ties a matrix to the Merkle tree of its FRI-domain rows and answers the proof's later reads from
 * the matrix, not from the tree. For a master table, `commit` first settles whether an extension
 * is kept, then how many coefficient columns may be kept instead, then builds the tree. Opening
 * recomputes or looks up the rows, gives them their fixed width and adds the authentication
 * structure for the same indices. The quotient segments follow the same path, but drop their
 * codewords once the tree stands.
 */
#include "orvik_vm/stark/committed_table.h"

#include <type_traits>
#include <utility>

#include "orvik_vm/stark/linear_combination.h"
#include "orvik_vm/stark/peak_memory.h"
#include "orvik_vm/table/master_table/table_commitment.h"
#include "orvik_vm/table/master_table/table_evaluation.h"

namespace orvik_vm::stark {
namespace {

using lumera::math::BFieldElement;
using matrix_helper::MatrixView;

namespace mt = table::master_table;

// Joins rows and authentication structure for the same `indices`. The rows arrive already
// computed, so a row error is returned before the tree is asked, and a tree error is wrapped into
// a ProvingError.
template <typename Row>
tl::expected<Opening<Row>, ProvingError> opening(tl::expected<std::vector<Row>, ProvingError> rows,
                                                 const MerkleTree& tree,
                                                 std::span<const std::size_t> indices) {
  if (!rows) return tl::unexpected(std::move(rows.error()));
  auto auth = tree.authentication_structure(indices);
  if (!auth) return tl::unexpected(ProvingError{auth.error()});
  return Opening<Row>{*std::move(rows), *std::move(auth)};
}

// The element type of the revealed rows picks the overload, base field for main rows and extension
// field for aux rows, which lets one body of `open` serve both tables.
tl::expected<std::vector<proof_item::MainRow>, ProvingError> fixed_rows(
    std::vector<std::vector<BFieldElement>> rows) {
  return mt::revealed_main_rows(std::move(rows));
}
tl::expected<std::vector<proof_item::AuxRow>, ProvingError> fixed_rows(
    std::vector<std::vector<XFieldElement>> rows) {
  return mt::revealed_aux_rows(std::move(rows));
}

// Out-of-domain values are extension-field elements for both tables, so the row type cannot pick
// the overload here; the unnamed table parameter does.
tl::expected<proof_item::OodMainRowValues, ProvingError> fixed_row(const mt::MasterMainTable&,
                                                                   std::vector<XFieldElement> row) {
  return mt::try_to_main_row(std::move(row));
}
tl::expected<proof_item::AuxRow, ProvingError> fixed_row(const mt::MasterAuxTable&,
                                                         std::vector<XFieldElement> row) {
  return mt::try_to_aux_row(std::move(row));
}

// The columns of `table` whose coefficients the just-in-time quotient stage keeps: none with
// an extension; in the automatic mode only when they fit the memory available now.
template <typename Table>
std::size_t kept_columns(const Table& table, std::optional<config::LdeTraceCaching> caching) {
  // Looks at whether an extension exists, not at what was requested, so this must run after the
  // extension step.
  if (table.extended_matrix.has_value()) return 0;
  const mt::ProofDomains& d = table.domains;
  const quotient::KeptCoefficientColumns kept =
      kept_coefficient_columns(d.trace.length, d.randomized_trace.length, d.fri.length);
  constexpr bool kMain = std::is_same_v<Table, mt::MasterMainTable>;
  const std::size_t columns = kMain ? kept.main : kept.aux;
  using Element = std::conditional_t<kMain, BFieldElement, XFieldElement>;
  // The caller's choice wins over this thread's setting. If both are absent the mode is automatic,
  // and only then does the memory test below apply.
  if (!caching.has_value()) caching = config::CONFIG.lde_trace_caching;
  // All or nothing: if the allowed columns do not fit, none are kept, not a smaller number.
  if (!caching.has_value() &&
      !config::extension_fits_in_memory(d.trace.length, columns, sizeof(Element))) {
    return 0;
  }
  return columns;
}

}  // namespace

template <typename Table>
CommittedTable<Table> CommittedTable<Table>::commit(
    Table table, std::optional<config::LdeTraceCaching> caching) {
  // Must come first, as both kept_columns and the tree builder act on whether the table now holds
  // an extension.
  mt::maybe_low_degree_extend_all_columns(table, caching);
  const std::size_t kept = kept_columns(table, caching);
  MerkleTree tree = mt::fri_domain_row_tree(table);
  return CommittedTable(std::move(table), std::move(tree), kept);
}

template <typename Table>
tl::expected<typename CommittedTable<Table>::OutOfDomainRow, ProvingError>
CommittedTable<Table>::evaluate_at(const XFieldElement& point) const {
  return fixed_row(table_, mt::out_of_domain_row(table_, point));
}

template <typename Table>
Polynomial<XFieldElement> CommittedTable<Table>::weighted_sum_of_columns(
    std::vector<XFieldElement> weights) const {
  return mt::weighted_sum_of_columns(table_, std::move(weights));
}

template <typename Table>
tl::expected<Opening<typename CommittedTable<Table>::Row>, ProvingError>
CommittedTable<Table>::open(std::span<const std::size_t> indices) const {
  return opening(fixed_rows(mt::reveal_rows(table_, indices)), tree_, indices);
}

// The member definitions above are visible only in this file, and the header declares these two
// instantiations extern. Another master table would need a line here, a CommittedRows
// specialization and its own fixed_row overload.
template class CommittedTable<mt::MasterMainTable>;
template class CommittedTable<mt::MasterAuxTable>;

tl::expected<CommittedQuotientSegments, ProvingError> CommittedQuotientSegments::commit(
    quotient::SegmentPolynomials segments, quotient::SegmentCodewords codewords,
    const arithmetic_domain::ArithmeticDomain& fri_domain) {
  // The view reads storage that `codewords` holds, so `codewords` has to stay untouched until the
  // tree is built.
  const MatrixView<const XFieldElement> table = codewords.table;
  auto tree = MerkleTree::par_new_in_place(fri_domain.length, [&](std::span<Digest> leafs) {
    quotient::write_quotient_segment_row_digests(table, leafs);
  });
  if (!tree) return tl::unexpected(ProvingError{tree.error()});
  // Releases the codeword table as soon as the leaf digests exist; `table` must not be read after
  // this.
  codewords = quotient::SegmentCodewords{};
  return CommittedTable(std::move(segments), fri_domain, *std::move(tree));
}

proof_item::QuotientSegmentValues CommittedQuotientSegments::evaluate_at(
    const XFieldElement& point) const {
  return quotient::out_of_domain_quotient_segments(segments_, point);
}

Polynomial<XFieldElement> CommittedQuotientSegments::weighted_sum_of_columns(
    std::span<const XFieldElement> weights) const {
  // Hands over a copy, so segments_ stays intact for later evaluations and openings.
  return combine_quotient_segments(quotient::SegmentPolynomials(segments_), weights);
}

tl::expected<Opening<proof_item::QuotientSegmentValues>, ProvingError>
CommittedQuotientSegments::open(std::span<const std::size_t> indices) const {
  // The rows are computed again from the polynomials, since the codewords are gone. This step
  // reports no error value, and the wrapping in `expected` is there to fit `opening`. It runs
  // before the tree is asked, so an index outside the domain panics here.
  return opening(tl::expected<std::vector<Row>, ProvingError>(
                     quotient::revealed_quotient_segment_rows(indices, segments_, fri_domain_)),
                 tree_, indices);
}

}  // namespace orvik_vm::stark
