#include "orvik_vm/table/master_table/master_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"

namespace orvik_vm::table::master_table {
namespace {

namespace layout = orvik_air::table;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(MasterTable, TableViewsAreTheNineTablesColumns) {
  const std::size_t n = 4;
  MasterMainTable main;
  main.matrix = matrix_helper::Matrix<BFieldElement>::par_zeros(n, MasterMainTable::kNumColumns,
                                                                matrix_helper::Order::kColumnMajor);
  MasterAuxTable aux;
  aux.matrix = matrix_helper::par_zeros(n, MasterAuxTable::kNumColumns, true);
  const auto main_views = main.table_views();
  const auto aux_views = aux.table_views();
  for (std::size_t t = 0; t < layout::kNumTables; ++t) {
    SCOPED_TRACE(layout::kTableNames[t]);
    EXPECT_EQ(main_views[t].n_columns(), layout::kMainWidths[t]);
    EXPECT_EQ(aux_views[t].n_columns(), layout::kAuxWidths[t]);
    EXPECT_EQ(main_views[t].data(), main.matrix.storage().data() + layout::kMainBoundaries[t] * n);
    EXPECT_EQ(aux_views[t].data(), aux.matrix.storage().data() + layout::kAuxBoundaries[t] * n);
  }
  // A fresh table is zero everywhere, the last row of the degree-lowering columns included.
  for (const BFieldElement& x : main.matrix.storage()) ASSERT_TRUE(x.is_zero());
  for (const XFieldElement& x : aux.matrix.storage()) ASSERT_TRUE(x.is_zero());
  EXPECT_FALSE(main.extended_matrix.has_value());

  MasterMainTable narrow;
  narrow.matrix =
      matrix_helper::Matrix<BFieldElement>::par_zeros(n, 378, matrix_helper::Order::kColumnMajor);
  EXPECT_THAT([&] { (void)narrow.table_views(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("the matrix has the wrong shape")));
}

}  // namespace
}  // namespace orvik_vm::table::master_table
