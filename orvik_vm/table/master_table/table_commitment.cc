/*
 * Turns a master table into randomized column interpolants, an optional stored extension and one
 * digest per FRI-domain point, returned as a list or as the leaves of a Merkle tree. One set of
 * templates serves both tables and deduces the field from the matrix storage; the exported
 * overloads forward to them. Extension comes before hashing: it sets or clears extended_matrix,
 * and write_row_digests picks its source by that field alone. The randomizers are derived again
 * from the table's seed wherever they are needed, so the stored and the just-in-time source
 * describe the same rows.
 */
#include "orvik_vm/table/master_table/table_commitment.h"

#include <type_traits>
#include <utility>

#include "lumera/panic.h"

namespace orvik_vm::table::master_table {
namespace {

template <typename Table>
auto interpolant_of(const Table& table, std::size_t column) {
  using FF = std::remove_cvref_t<decltype(*table.matrix.storage().data())>;
  const Polynomial<FF> randomizer = trace_randomizer_for_column<FF>(
      table.randomizer_seed, column, Table::kNumColumns, table.randomizer_count);
  return randomized_column_interpolant<FF>(
      table.domains.trace, table.matrix.view().contiguous_column(column), randomizer);
}

template <typename Table>
auto interpolants_of(const Table& table) {
  using FF = std::remove_cvref_t<decltype(*table.matrix.storage().data())>;
  // The last argument is the coefficient count of a randomized interpolant: the column part has
  // one coefficient per row, and the zerofier times the randomizer reaches degree n_rows +
  // randomizer_count - 1. With 256 rows and 98 randomizer coefficients it is 354. Both callbacks
  // hold the table by reference.
  return lde::ColumnInterpolants<FF>{
      Table::kNumColumns, [&table](std::size_t column) { return interpolant_of(table, column); },
      [&table](std::size_t column, std::span<FF> out) {
        const Polynomial<FF> randomizer = trace_randomizer_for_column<FF>(
            table.randomizer_seed, column, Table::kNumColumns, table.randomizer_count);
        write_randomized_column_interpolant<FF>(
            table.domains.trace, table.matrix.view().contiguous_column(column), randomizer, out);
      },
      table.matrix.n_rows() + table.randomizer_count};
}

template <typename Table>
void extend(Table& table, std::optional<config::LdeTraceCaching> caching) {
  // The assignment also drops an extension from an earlier call when the new result is absent, so
  // hashing cannot pick up old rows. An explicit choice in caching wins over the configuration.
  table.extended_matrix =
      lde::cache_extension(interpolants_of(table), evaluation_domain(table.domains),
                           caching.has_value() ? caching : config::CONFIG.lde_trace_caching);
}

// The leaf digests, one per FRI-domain point: read from the kept extension, else just in time
// on the FRI domain's cosets in the table's own columns.
template <typename Table>
void write_row_digests(Table& table, std::span<lde::Digest> digests) {
  using FF = std::remove_cvref_t<decltype(*table.matrix.storage().data())>;
  if (table.extended_matrix.has_value()) {
    lde::write_cached_row_digests<FF>(std::as_const(*table.extended_matrix).view(), digests);
    return;
  }
  // The call below receives the matrix, the randomizers and the FRI domain, but no trace domain.
  // What it takes for granted about the trace domain, its length and an offset of one, is
  // therefore checked here.
  LUMERA_CHECK(table.matrix.order() == matrix_helper::Order::kColumnMajor &&
                   table.matrix.n_rows() == table.domains.trace.length &&
                   table.domains.trace.offset == BFieldElement::one(),
               "just in time, the table must be column-major with one row per trace point");
  lde::coset_row_digests<FF>(table.matrix.view(),
                             trace_randomizers_for_columns<FF>(
                                 table.randomizer_seed, Table::kNumColumns, table.randomizer_count),
                             table.domains.fri, digests);
}

template <typename Table>
std::vector<lde::Digest> hash_rows(Table& table) {
  // Sized by the FRI domain, not by the evaluation domain, which is longer when the quotient
  // domain is.
  std::vector<lde::Digest> digests(table.domains.fri.length);
  write_row_digests(table, std::span(digests));
  return digests;
}

template <typename Table>
lde::MerkleTree row_tree(Table& table) {
  return lde::commitment_tree_in_place(table.domains.fri.length, [&](std::span<lde::Digest> leafs) {
    write_row_digests(table, leafs);
  });
}

}  // namespace

Polynomial<BFieldElement> trace_randomizer_for_column(const MasterMainTable& table,
                                                      std::size_t column) {
  // The explicit template argument selects the seed-based template; a non-template overload such
  // as this one is then no candidate, so the call does not recurse.
  return trace_randomizer_for_column<BFieldElement>(
      table.randomizer_seed, column, MasterMainTable::kNumColumns, table.randomizer_count);
}
Polynomial<XFieldElement> trace_randomizer_for_column(const MasterAuxTable& table,
                                                      std::size_t column) {
  return trace_randomizer_for_column<XFieldElement>(
      table.randomizer_seed, column, MasterAuxTable::kNumColumns, table.randomizer_count);
}
Polynomial<BFieldElement> randomized_column_interpolant(const MasterMainTable& table,
                                                        std::size_t column) {
  return interpolant_of(table, column);
}
Polynomial<XFieldElement> randomized_column_interpolant(const MasterAuxTable& table,
                                                        std::size_t column) {
  return interpolant_of(table, column);
}

lde::ColumnInterpolants<BFieldElement> column_interpolants(const MasterMainTable& table) {
  return interpolants_of(table);
}
lde::ColumnInterpolants<XFieldElement> column_interpolants(const MasterAuxTable& table) {
  return interpolants_of(table);
}

ArithmeticDomain evaluation_domain(const ProofDomains& domains) {
  return lde::evaluation_domain(domains.quotient, domains.fri);
}

void maybe_low_degree_extend_all_columns(MasterMainTable& table,
                                         std::optional<config::LdeTraceCaching> caching) {
  extend(table, caching);
}
void maybe_low_degree_extend_all_columns(MasterAuxTable& table,
                                         std::optional<config::LdeTraceCaching> caching) {
  extend(table, caching);
}

// The table is taken non-const because its columns serve as working space when no extension is
// stored. Nothing else may use the matrix during such a call.
std::vector<lde::Digest> hash_all_fri_domain_rows(MasterMainTable& table) {
  return hash_rows(table);
}
std::vector<lde::Digest> hash_all_fri_domain_rows(MasterAuxTable& table) {
  return hash_rows(table);
}

lde::MerkleTree fri_domain_row_tree(MasterMainTable& table) { return row_tree(table); }
lde::MerkleTree fri_domain_row_tree(MasterAuxTable& table) { return row_tree(table); }

}  // namespace orvik_vm::table::master_table
