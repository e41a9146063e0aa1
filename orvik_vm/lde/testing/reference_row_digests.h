// Test code: the tests' reference for the row digests of a table's low-degree extension
// without keeping it, block of columns by block of columns. A block is extended into a working
// table (low_degree_extend_column_chunk), then every FRI row's elements of the block are
// absorbed into that row's SpongeWithPendingAbsorb; after the last block each sponge is
// finalised. It never meets the coset path the prover runs (lde::coset_row_digests), so the
// two check each other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <type_traits>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_vm/lde/lde.h"

namespace orvik_vm::lde::testing {

// The digests of rows 0, k, 2k, ... of the extension on `domain`, k = domain.length /
// fri_length, `block_width` columns at a time (0: one per pool thread).
template <typename FF>
[[nodiscard]] std::vector<Digest> just_in_time_row_digests(const ColumnInterpolants<FF>& table,
                                                           const ArithmeticDomain& domain,
                                                           std::size_t fri_length,
                                                           std::size_t block_width = 0) {
  const std::size_t n = domain.length;
  LUMERA_CHECK(fri_length != 0 && n % fri_length == 0, "the domain must cover the FRI domain");
  const std::size_t step = n / fri_length;
  const std::size_t columns = table.n_columns;
  const std::size_t t =
      block_width != 0 ? block_width : std::max<std::size_t>(1, lumera::pool_threads());
  const std::size_t width = std::max<std::size_t>(1, std::min(t, columns));

  std::vector<SpongeWithPendingAbsorb> sponges(fri_length);
  std::vector<std::size_t> indices(columns);
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  Matrix<FF> work = Matrix<FF>::par_zeros(n, width, matrix_helper::Order::kColumnMajor);
  for (std::size_t start = 0; start < columns; start += width) {
    const std::size_t b = std::min(width, columns - start);
    low_degree_extend_column_chunk<FF>(table, domain, std::span(indices).subspan(start, b),
                                       work.view().columns(0, b));
    lumera::parallel_for(0, fri_length, 64, [&](std::size_t lo, std::size_t hi) {
      std::vector<BFieldElement> words;
      for (std::size_t j = lo; j < hi; ++j) {
        words.clear();
        for (std::size_t c = 0; c < b; ++c) {
          const FF& e = work(j * step, c);
          if constexpr (std::is_same_v<FF, BFieldElement>) {
            words.push_back(e);
          } else {
            words.insert(words.end(), e.coefficients.begin(), e.coefficients.end());
          }
        }
        sponges[j].absorb(words);
      }
    });
  }
  std::vector<Digest> digests(fri_length);
  for (std::size_t j = 0; j < fri_length; ++j) digests[j] = sponges[j].finalize();
  return digests;
}

// One digest per FRI-domain point: from `cached_extension` when there is one
// (cached_row_digests), else just in time as above.
template <typename FF>
[[nodiscard]] std::vector<Digest> fri_domain_row_digests(
    const ColumnInterpolants<FF>& table, const std::optional<Matrix<FF>>& cached_extension,
    const ArithmeticDomain& domain, const ArithmeticDomain& fri_domain,
    std::size_t block_width = 0) {
  if (cached_extension.has_value()) {
    return cached_row_digests<FF>(cached_extension->view(), fri_domain.length);
  }
  return just_in_time_row_digests(table, domain, fri_domain.length, block_width);
}

// The Merkle tree over those digests.
template <typename FF>
[[nodiscard]] MerkleTree fri_domain_row_tree(const ColumnInterpolants<FF>& table,
                                             const std::optional<Matrix<FF>>& cached_extension,
                                             const ArithmeticDomain& domain,
                                             const ArithmeticDomain& fri_domain) {
  return commitment_tree(fri_domain_row_digests(table, cached_extension, domain, fri_domain));
}

}  // namespace orvik_vm::lde::testing
