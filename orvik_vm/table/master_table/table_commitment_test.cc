/*
 * Checks on random tables of both kinds that the stored extension and the just-in-time path give
 * the same row digests and the same Merkle tree. One generic check runs through the steps in a
 * fixed order, switching the table between the two modes by setting or resetting extended_matrix.
 * The first just-in-time digests are compared with a reference and then serve as the expected
 * value for the later steps.
 */
#include "orvik_vm/table/master_table/table_commitment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lumera/math/internal/test_polynomials.h"
#include "lumera/panic.h"
#include "orvik_vm/lde/testing/reference_row_digests.h"
#include "orvik_vm/table/testing/honest_runs.h"

namespace orvik_vm::table::master_table {
namespace {

using config::LdeTraceCaching;
using lumera::math::testing_support::evaluate_each;
using lumera::math::testing_support::random_elements;
using test_runs::domains_for_height;

template <typename Table>
Table random_table(uint64_t seed) {
  using FF = std::remove_cvref_t<decltype(*Table().matrix.storage().data())>;
  std::mt19937_64 rng(seed);
  Table table;
  // Column-major with 256 rows, to match domains_for_height(256) below: just-in-time hashing
  // panics on another layout or row count.
  table.matrix = matrix_helper::Matrix<FF>::par_zeros(256, Table::kNumColumns,
                                                      matrix_helper::Order::kColumnMajor);
  for (FF& e : table.matrix.storage()) e = random_elements<FF>(1, rng)[0];
  table.randomizer_count = 98;
  table.domains = domains_for_height(256);
  for (uint8_t& byte : table.randomizer_seed) byte = static_cast<uint8_t>(rng());
  return table;
}

template <typename Table>
void check_table_commitment(uint64_t seed) {
  using FF = std::remove_cvref_t<decltype(*Table().matrix.storage().data())>;
  Table table = random_table<Table>(seed);
  // The interpolant reproduces the column and carries the column's own randomizer.
  const std::size_t last = Table::kNumColumns - 1;
  // The last column is the highest valid index; the next one, kNumColumns, is expected to panic
  // further down.
  const Polynomial<FF> p = randomized_column_interpolant(table, last);
  std::vector<FF> points;
  for (const BFieldElement& x : table.domains.trace.domain_values()) points.push_back(FF(x));
  // The zerofier is zero on the trace domain, so the randomizer adds nothing at these points and
  // the plain column values must come back.
  EXPECT_EQ(evaluate_each<FF>(p, points), table.matrix.view().column(last).to_vector());
  // The column part stays below degree 256, while the monic zerofier of degree 256 shifts the
  // randomizer up. The top coefficient of the interpolant is thus the randomizer's own top
  // coefficient.
  EXPECT_EQ(p.coefficients().back(),
            trace_randomizer_for_column(table, last).coefficients().back());
  EXPECT_THAT([&] { (void)trace_randomizer_for_column(table, Table::kNumColumns); },
              testing::ThrowsMessage<lumera::Panic>(
                  testing::HasSubstr("assertion failed: idx < Self::NUM_COLUMNS")));

  maybe_low_degree_extend_all_columns(table, LdeTraceCaching::kNoCache);
  EXPECT_FALSE(table.extended_matrix.has_value());
  const std::vector<lde::Digest> just_in_time = hash_all_fri_domain_rows(table);
  // The coset path against the block-by-block reference.
  EXPECT_EQ(just_in_time, lde::testing::fri_domain_row_digests<FF>(
                              column_interpolants(table), std::nullopt,
                              evaluation_domain(table.domains), table.domains.fri));
  maybe_low_degree_extend_all_columns(table, LdeTraceCaching::kCache);
  ASSERT_TRUE(table.extended_matrix.has_value());
  // Eight extension rows for each of the 256 trace rows.
  EXPECT_EQ(table.extended_matrix->n_rows(), 2048u);
  EXPECT_EQ(hash_all_fri_domain_rows(table), just_in_time);
  // The tree from the kept extension, and just in time on the FRI domain's cosets in the
  // table's own columns, which hold their values again afterwards.
  const lde::MerkleTree expected = lde::commitment_tree(just_in_time);
  EXPECT_TRUE(std::ranges::equal(fri_domain_row_tree(table).nodes(), expected.nodes()));
  // Cloned before the reset, since the next tree is built in the table's own columns and must
  // leave them as they were.
  const auto values_before = table.matrix.clone();
  table.extended_matrix.reset();
  EXPECT_TRUE(std::ranges::equal(fri_domain_row_tree(table).nodes(), expected.nodes()));
  EXPECT_TRUE(std::ranges::equal(table.matrix.storage(), values_before.storage()));
  // Another seed, other randomizers: other digests.
  table.randomizer_seed[7] ^= 1;
  // A stored extension would keep the randomizers of the old seed, so it has to be absent for the
  // changed seed to reach the digests.
  table.extended_matrix.reset();
  EXPECT_NE(hash_all_fri_domain_rows(table), just_in_time);
}

TEST(TableCommitment, BothTablesHashTheSameRowsCachedAndJustInTime) {
  check_table_commitment<MasterMainTable>(451);
  check_table_commitment<MasterAuxTable>(452);
}

}  // namespace
}  // namespace orvik_vm::table::master_table
