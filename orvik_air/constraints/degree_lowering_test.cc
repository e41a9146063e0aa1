#include "orvik_air/constraints/degree_lowering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/constraints/testing/derived_column_definitions.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
constexpr size_t kColumns = table::kNumMainColumns;

std::vector<BFieldElement> random_row(std::mt19937_64& rng, bool small) {
  std::vector<BFieldElement> row(kColumns);
  for (auto& v : row)
    v = small ? BFieldElement(rng() % 70) : lumera::math::sample_bfield_element(rng);
  return row;
}

TEST(DegreeLoweringFill, WritesTheIndependentlyWrittenDefinitions) {
  std::mt19937_64 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<BFieldElement> before = random_row(rng, trial % 2 == 1);
    std::vector<BFieldElement> row = before;
    const MutableRowView<BFieldElement> view(row.data(), row.size(), 1);
    fill_initial_degree_lowering(view);
    fill_consistency_degree_lowering(view);

    std::vector<BFieldElement> expected = before;
    for (const auto& [column, f] : test_definitions::derived_column_definitions()) {
      expected[column] = f(expected);
    }
    EXPECT_EQ(row, expected);
    // The defining constraints vanish on the filled row.
    const MainRow<BFieldElement> main(row.data(), row.size(), 1);
    std::vector<XFieldElement> aux(table::kNumAuxColumns), challenges(63);
    const auto initial =
        evaluate_initial_constraints(main, AuxRow(aux.data(), aux.size(), 1), challenges);
    const auto consistency = evaluate_consistency_constraints(main);
    EXPECT_TRUE(initial[29].is_zero() && initial[30].is_zero());
    for (size_t k = 0; k < 18; ++k) EXPECT_TRUE(consistency[76 + k].is_zero()) << k;
  }
}

TEST(DegreeLoweringFill, ColumnMajorTableOnThePool) {
  constexpr size_t kRows = 2048;  // two chunks
  std::mt19937_64 rng(4);
  std::vector<BFieldElement> matrix(kRows * kColumns);
  for (auto& v : matrix) v = BFieldElement(rng() % 70);
  std::vector<BFieldElement> expected = matrix;
  for (size_t r = 0; r < kRows; ++r) {
    std::vector<BFieldElement> row(kColumns);
    for (size_t c = 0; c < kColumns; ++c) row[c] = expected[c * kRows + r];
    for (const auto& [column, f] : test_definitions::derived_column_definitions()) {
      expected[column * kRows + r] = f(row);
      row[column] = expected[column * kRows + r];
    }
  }
  for (const size_t threads : {1, 4}) {
    std::vector<BFieldElement> filled = matrix;
    lumera::with_pool_threads(threads,
                              [&] { fill_initial_and_consistency_degree_lowering(filled, kRows); });
    EXPECT_EQ(filled, expected) << threads << " threads";
  }
}

TEST(DegreeLoweringFill, RefusesShortRowsAndTables) {
  std::vector<BFieldElement> row(kColumns);
  EXPECT_THAT(
      [&] {
        fill_initial_degree_lowering({row.data(), 150, 1});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
  EXPECT_THAT(
      [&] {
        fill_consistency_degree_lowering({row.data(), 168, 1});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
  std::vector<BFieldElement> matrix(4 * (kColumns - 1));
  EXPECT_THAT([&] { fill_initial_and_consistency_degree_lowering(matrix, 4); },
              ThrowsMessage<lumera::Panic>(HasSubstr("379 columns")));
}

}  // namespace
}  // namespace orvik_air::constraints
