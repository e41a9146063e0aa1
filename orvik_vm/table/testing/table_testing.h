// Test-only helpers for the execution tables: random challenges and a zeroed column-major
// table of a given height, split into one table's views.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/proof/claim.h"

namespace orvik_vm::table::test_tables {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// 59 random sampled challenges (and the four derived from an empty claim), from `seed`.
inline challenges::Challenges random_challenges(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<XFieldElement> sampled;
  for (std::size_t i = 0; i < challenges::Challenges::kSampleCount; ++i) {
    sampled.push_back(lumera::math::sample_xfield_element(rng));
  }
  return challenges::Challenges(std::move(sampled), proof::Claim{});
}

// One table's main and aux columns over `height` rows, all zero, stored column by column.
template <typename MainColumn, typename AuxColumn>
struct TableMatrices {
  explicit TableMatrices(std::size_t height)
      : main(matrix_helper::Matrix<BFieldElement>::par_zeros(
            height, orvik_air::table::kColumnCount<MainColumn>,
            matrix_helper::Order::kColumnMajor)),
        aux(matrix_helper::par_zeros(height, orvik_air::table::kColumnCount<AuxColumn>, true)) {}

  [[nodiscard]] BFieldElement at(std::size_t row, MainColumn c) const {
    return main(row, orvik_air::table::local_index(c));
  }
  [[nodiscard]] XFieldElement at(std::size_t row, AuxColumn c) const {
    return aux(row, orvik_air::table::local_index(c));
  }

  matrix_helper::Matrix<BFieldElement> main;
  matrix_helper::Matrix<XFieldElement> aux;
};

}  // namespace orvik_vm::table::test_tables
