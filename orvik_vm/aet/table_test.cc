/*
 * Exercises the table at two sizes: a small one that stays in malloc memory and one of about 18
 * MiB that crosses into huge pages. Both check that rows survive growth, copies, moves and bulk
 * appends; a separate test covers the width check.
 */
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
  // Steps of 111 end exactly on row 999, so the first and the last row are both checked.
  for (uint64_t r = 0; r < 1000; r += 111) {
    EXPECT_EQ(table.at(r, 0).value(), r);
    EXPECT_EQ(table.row(r)[2].value(), 3 * r);
  }
  EXPECT_EQ(table.cells().size(), 3000u);

  Table copy = table;
  EXPECT_EQ(copy, table);
  // Writing to the copy must not reach the original, which shows that the two own separate blocks.
  copy.at(5, 1) = BFieldElement(77);
  EXPECT_NE(copy, table);

  Table moved = std::move(copy);
  EXPECT_EQ(moved.at(5, 1).value(), 77u);
  moved.append_rows(table);
  EXPECT_EQ(moved.n_rows(), 2000u);
  // Row 1005 is row 5 of the appended table, so it holds 2 * 5 = 10 and not the 77 written to the
  // copy.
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
  // The width is checked before any growth, so a refused row leaves no trace.
  EXPECT_TRUE(table.empty());
}

// Tables past a few megabytes move into huge pages and grow there; their rows survive each
// move, also in copies and moves of the table, for a row width that does not divide the block.
TEST(Table, LargeTablesKeepTheirRows) {
  constexpr std::size_t kColumns = 39, kRows = 60000;  // about 18 MiB
  const auto cell = [](std::size_t r, std::size_t c) { return BFieldElement(r * 1000 + c); };
  // Compares n rows starting at `first` with the pattern counted from row 0, so an appended second
  // copy can be checked too.
  const auto holds_rows = [&](const Table& t, std::size_t first, std::size_t n) {
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < kColumns; ++c) {
        if (t.at(first + r, c) != cell(r, c)) return false;
      }
    }
    return true;
  };
  Table table(kColumns);
  for (std::size_t r = 0; r < kRows; ++r) {
    const auto row = table.append_row_for_writing();
    for (std::size_t c = 0; c < kColumns; ++c) row[c] = cell(r, c);
  }
  ASSERT_EQ(table.n_rows(), kRows);
  EXPECT_TRUE(holds_rows(table, 0, kRows));

  Table copy = table;
  EXPECT_EQ(copy, table);
  copy.append_rows(table);
  EXPECT_TRUE(holds_rows(copy, kRows, kRows));
  Table moved(kColumns);
  moved = std::move(copy);
  EXPECT_EQ(moved.n_rows(), 2 * kRows);
  EXPECT_TRUE(holds_rows(moved, 0, kRows));
  EXPECT_TRUE(holds_rows(moved, kRows, kRows));
  // Assigning an empty table gives up the huge block and returns to the state without storage.
  moved = Table(kColumns);
  EXPECT_TRUE(moved.empty());

  Table reserved(kColumns);
  // Goes to huge pages straight from an empty table, with no malloc block to move; the append then
  // fits without growing.
  reserved.reserve(kRows);
  reserved.append_rows(table);
  EXPECT_EQ(reserved, table);
}

}  // namespace
}  // namespace orvik_vm::aet
