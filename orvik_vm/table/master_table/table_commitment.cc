#include "orvik_vm/table/master_table/table_commitment.h"

#include <type_traits>

#include "lumera/panic.h"
#include "orvik_vm/lde/coset_table.h"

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
  table.extended_matrix =
      lde::cache_extension(interpolants_of(table), evaluation_domain(table.domains),
                           caching.has_value() ? caching : config::CONFIG.lde_trace_caching);
}

template <typename Table>
std::vector<lde::Digest> hash_rows(const Table& table) {
  return lde::fri_domain_row_digests(interpolants_of(table), table.extended_matrix,
                                     evaluation_domain(table.domains), table.domains.fri);
}

// Just in time, on the FRI domain's cosets of the trace domain's length: the table's columns
// take each coset's values in their own storage, FRI point K j + k being row j of coset k.
template <typename Table>
lde::MerkleTree row_tree_on_cosets(Table& table) {
  using FF = std::remove_cvref_t<decltype(*table.matrix.storage().data())>;
  const ArithmeticDomain& fri = table.domains.fri;
  const std::size_t n = table.matrix.n_rows();
  const std::size_t n_cosets = fri.length / n;
  return lde::commitment_tree_in_place(fri.length, [&](std::span<lde::Digest> leafs) {
    lde::CosetTable<FF> cosets(table.matrix.view(), trace_randomizers_for_columns<FF>(
                                                        table.randomizer_seed, Table::kNumColumns,
                                                        table.randomizer_count));
    BFieldElement offset = fri.offset;
    for (std::size_t k = 0; k < n_cosets; ++k) {
      cosets.enter(offset);
      lde::column_major_row_digests<FF>(
          cosets.values(), matrix_helper::StridedSpan<lde::Digest>(leafs.data() + k, n, n_cosets));
      offset *= fri.generator;
    }
  });
}

template <typename Table>
lde::MerkleTree row_tree(Table& table) {
  const ArithmeticDomain& fri = table.domains.fri;
  const std::size_t n = table.matrix.n_rows();
  const bool on_cosets = !table.extended_matrix.has_value() &&
                         table.matrix.order() == matrix_helper::Order::kColumnMajor && n >= 1 &&
                         n == table.domains.trace.length && fri.length % n == 0 &&
                         table.domains.trace.offset == BFieldElement::one();
  if (on_cosets) return row_tree_on_cosets(table);
  return lde::fri_domain_row_tree(interpolants_of(table), table.extended_matrix,
                                  evaluation_domain(table.domains), table.domains.fri);
}

}  // namespace

Polynomial<BFieldElement> trace_randomizer_for_column(const MasterMainTable& table,
                                                      std::size_t column) {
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

std::vector<lde::Digest> hash_all_fri_domain_rows(const MasterMainTable& table) {
  return hash_rows(table);
}
std::vector<lde::Digest> hash_all_fri_domain_rows(const MasterAuxTable& table) {
  return hash_rows(table);
}

lde::MerkleTree fri_domain_row_tree(MasterMainTable& table) { return row_tree(table); }
lde::MerkleTree fri_domain_row_tree(MasterAuxTable& table) { return row_tree(table); }

}  // namespace orvik_vm::table::master_table
