#include "orvik_vm/aet/table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "lumera/panic.h"

namespace orvik_vm::aet {
namespace {

using lumera::math::BFieldElement;

TEST(Table, AppendsRowsAndKeepsThemAcrossGrowth) {
  Table table(3);
  for (uint64_t r = 0; r < 1000; ++r) {
    const std::vector<BFieldElement> row = {BFieldElement(r), BFieldElement(2 * r),
                                            BFieldElement(3 * r)};
    table.append_row(row);
  }
  ASSERT_EQ(table.n_rows(), 1000u);
  for (uint64_t r = 0; r < 1000; r += 111) {
    EXPECT_EQ(table.at(r, 0).value(), r);
    EXPECT_EQ(table.row(r)[2].value(), 3 * r);
  }
  EXPECT_EQ(table.cells().size(), 3000u);

  Table copy = table;
  EXPECT_EQ(copy, table);
  copy.at(5, 1) = BFieldElement(77);
  EXPECT_NE(copy, table);

  Table moved = std::move(copy);
  EXPECT_EQ(moved.at(5, 1).value(), 77u);
  moved.append_rows(table);
  EXPECT_EQ(moved.n_rows(), 2000u);
  EXPECT_EQ(moved.at(1005, 1).value(), 10u);
  auto zero = moved.append_zero_row();
  EXPECT_EQ(zero.size(), 3u);
  EXPECT_TRUE(moved.at(2000, 2).is_zero());
}

TEST(Table, RefusesRowsOfAnotherWidth) {
  Table table(4);
  const std::vector<BFieldElement> short_row(3);
  EXPECT_THAT([&] { table.append_row(short_row); },
              testing::ThrowsMessage<lumera::Panic>(testing::StrEq("table row width mismatch")));
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace orvik_vm::aet
