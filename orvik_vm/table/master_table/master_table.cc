#include "orvik_vm/table/master_table/master_table.h"

#include <algorithm>
#include <span>
#include <vector>

#include "lumera/panic.h"

namespace orvik_vm::table::master_table {
namespace {

template <typename T>
std::array<matrix_helper::MatrixView<T>, orvik_air::table::kNumTables> nine_views(
    matrix_helper::Matrix<T>& matrix, std::size_t n_columns,
    std::span<const std::size_t> boundaries) {
  LUMERA_CHECK(
      matrix.n_columns() == n_columns && matrix.order() == matrix_helper::Order::kColumnMajor,
      "master table: the matrix has the wrong shape");
  const std::vector<matrix_helper::MatrixView<T>> views =
      matrix_helper::horizontal_multi_slice_mut(matrix.view(), boundaries);
  LUMERA_CHECK(views.size() == orvik_air::table::kNumTables,
               "master table: the split must give nine table views");
  std::array<matrix_helper::MatrixView<T>, orvik_air::table::kNumTables> out;
  std::copy(views.begin(), views.end(), out.begin());
  return out;
}

}  // namespace

std::array<MainView, orvik_air::table::kNumTables> MasterMainTable::table_views() {
  return nine_views(matrix, kNumColumns, orvik_air::table::kMainBoundaries);
}

std::array<AuxView, orvik_air::table::kNumTables> MasterAuxTable::table_views() {
  return nine_views(matrix, kNumColumns, orvik_air::table::kAuxBoundaries);
}

}  // namespace orvik_vm::table::master_table
