// The master tables' randomized interpolants, low-degree extension and row commitment: each
// table seen as `lde::ColumnInterpolants` (its columns with their trace randomizers) and handed
// to the one extension and hashing implementation of orvik_vm/lde.
#pragma once

#include <optional>
#include <vector>

#include "orvik_vm/config/config.h"
#include "orvik_vm/lde/lde.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/table/master_table/trace_randomizer.h"

namespace orvik_vm::table::master_table {

// Column `column`'s trace randomizer and randomized interpolant over the trace domain. Throw
// Panic "assertion failed: idx < Self::NUM_COLUMNS" for a column beyond the table.
[[nodiscard]] Polynomial<BFieldElement> trace_randomizer_for_column(const MasterMainTable& table,
                                                                    std::size_t column);
[[nodiscard]] Polynomial<XFieldElement> trace_randomizer_for_column(const MasterAuxTable& table,
                                                                    std::size_t column);
[[nodiscard]] Polynomial<BFieldElement> randomized_column_interpolant(const MasterMainTable& table,
                                                                      std::size_t column);
[[nodiscard]] Polynomial<XFieldElement> randomized_column_interpolant(const MasterAuxTable& table,
                                                                      std::size_t column);

// The table as the extension reads it; valid as long as the table, which must not change
// meanwhile.
[[nodiscard]] lde::ColumnInterpolants<BFieldElement> column_interpolants(
    const MasterMainTable& table);
[[nodiscard]] lde::ColumnInterpolants<XFieldElement> column_interpolants(
    const MasterAuxTable& table);

// The quotient domain when strictly longer than the FRI domain, else the FRI domain.
[[nodiscard]] ArithmeticDomain evaluation_domain(const ProofDomains& domains);

// Sets `extended_matrix` as `lde::cache_extension` decides for `caching` (none: the thread's
// CONFIG); leaves it absent in the just-in-time mode.
void maybe_low_degree_extend_all_columns(MasterMainTable& table,
                                         std::optional<config::LdeTraceCaching> caching);
void maybe_low_degree_extend_all_columns(MasterAuxTable& table,
                                         std::optional<config::LdeTraceCaching> caching);

// One leaf digest per FRI-domain point, from `extended_matrix` or just in time: the rows come
// from the FRI domain's cosets of the trace domain's length, evaluated one at a time in the
// table's own columns (lde::coset_row_digests), which hold their values again when it returns,
// also when it throws: no working table beside the table. Just in time, throws Panic "just in
// time, the table must be column-major with one row per trace point" for a table of another
// layout, and as lde::coset_row_digests does.
[[nodiscard]] std::vector<lde::Digest> hash_all_fri_domain_rows(MasterMainTable& table);
[[nodiscard]] std::vector<lde::Digest> hash_all_fri_domain_rows(MasterAuxTable& table);

// The Merkle tree over those digests, each hashed straight into the tree's leaf layer.
[[nodiscard]] lde::MerkleTree fri_domain_row_tree(MasterMainTable& table);
[[nodiscard]] lde::MerkleTree fri_domain_row_tree(MasterAuxTable& table);

}  // namespace orvik_vm::table::master_table
