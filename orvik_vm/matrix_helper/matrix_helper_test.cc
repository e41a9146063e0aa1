/*
 * Checks where matrix elements sit in memory and how ranges of columns become separate views. The
 * layout tests write through (row, column) and read the flat storage back at offsets worked out by
 * hand, for both orders. The splitting tests pass boundary lists, some of them built by
 * contiguous_column_slices, to horizontal_multi_slice_mut, whose views write into the matrix they
 * were cut from. Shapes, boundaries and indices that break the rules must panic with a given
 * message.
 */
#include "orvik_vm/matrix_helper/matrix_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_vm::matrix_helper {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
namespace layout = orvik_air::table;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

TEST(MatrixHelper, PartialSums) {
  // Each output is the sum of the inputs before it, so nine widths give ten boundaries: 0, 7, 7 +
  // 39 = 46, and so on up to the total, 149.
  EXPECT_THAT(partial_sums(std::vector<std::size_t>{7, 39, 4, 7, 5, 67, 6, 4, 10}),
              ElementsAre(0, 7, 46, 50, 57, 62, 129, 135, 139, 149));
  EXPECT_THAT(partial_sums(std::vector<std::size_t>{3, 11, 2, 6, 2, 20, 2, 2, 1}),
              ElementsAre(0, 3, 14, 16, 22, 24, 44, 46, 48, 49));
  // With no inputs the leading 0 remains, and it is also the total.
  EXPECT_THAT(partial_sums(std::vector<std::size_t>{}), ElementsAre(0));
}

TEST(MatrixHelper, ElementsOfAColumnMajorMatrixLieColumnAfterColumn) {
  const std::size_t n = 4, m = 5;
  Matrix<BFieldElement> matrix = Matrix<BFieldElement>::par_zeros(n, m, Order::kColumnMajor);
  // 100 * r + c differs for each of the 20 cells, so a swapped or shifted index shows up as a
  // mismatch.
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < m; ++c) matrix(r, c) = b(100 * r + c);
  }
  const std::span<const BFieldElement> storage = std::as_const(matrix).storage();
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < m; ++c) EXPECT_EQ(storage[c * n + r], b(100 * r + c));
  }
  const MatrixView<const BFieldElement> view = std::as_const(matrix).view();
  EXPECT_THAT(view.contiguous_column(2), ElementsAre(b(2), b(102), b(202), b(302)));
  // Neighbours in a row are one whole column apart, so the stride is n = 4. That is also why
  // asking for a contiguous row panics below.
  const StridedSpan<const BFieldElement> row = view.row(3);
  EXPECT_EQ(row.stride(), n);
  EXPECT_THAT(row.to_vector(), ElementsAre(b(300), b(301), b(302), b(303), b(304)));
  EXPECT_THAT([&] { (void)view.contiguous_row(0); },
              ThrowsMessage<lumera::Panic>(HasSubstr("row is not contiguous")));
  // Cell (4, 0) would map to storage[0 * 4 + 4], which exists but belongs to cell (0, 1). The row
  // therefore has to be checked against its own bound, not just the flat offset against the
  // storage size.
  EXPECT_THAT([&] { (void)view.at(n, 0); },
              ThrowsMessage<lumera::Panic>(HasSubstr("matrix index out of range")));
}

TEST(MatrixHelper, ElementsOfARowMajorMatrixLieRowAfterRow) {
  const std::size_t n = 3, m = 2;
  Matrix<XFieldElement> matrix = par_zeros(n, m, /*column_major=*/false);
  EXPECT_EQ(matrix.order(), Order::kRowMajor);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < m; ++c) matrix(r, c) = XFieldElement(b(10 * r + c));
  }
  // The mirrored formula: cell (2, 1) lies at 2 * 2 + 1 = 5, the last of the six elements.
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < m; ++c) {
      EXPECT_EQ(matrix.storage()[r * m + c], XFieldElement(b(10 * r + c)));
    }
  }
  EXPECT_THAT(matrix.view().contiguous_row(1),
              ElementsAre(XFieldElement(b(10)), XFieldElement(b(11))));
  // Entries of one column are m = 2 elements apart here, so no plain span can cover them.
  EXPECT_THAT([&] { (void)matrix.view().contiguous_column(0); },
              ThrowsMessage<lumera::Panic>(HasSubstr("column is not contiguous")));
}

TEST(MatrixHelper, ParZerosZeroesReusedMemory) {
  // Dirty a block of the size asked for next, so that a missing zero fill would show.
  const std::size_t n = 1 << 10, m = 88;
  {
    // The inner scope frees this block before the next allocation, which lets the allocator hand
    // the same memory out again. Without the scope the two matrices could not share it.
    Matrix<XFieldElement> dirty = par_zeros(n, m, true);
    for (XFieldElement& x : dirty.storage()) x = XFieldElement(b(7), b(8), b(9));
  }
  // Run with one thread and with eight, so the fill is checked both undivided and with several
  // workers available.
  for (const std::size_t threads : {1, 8}) {
    lumera::with_pool_threads(threads, [&] {
      const Matrix<XFieldElement> zeros = par_zeros(n, m, true);
      ASSERT_EQ(zeros.storage().size(), n * m);
      for (const XFieldElement& x : zeros.storage()) ASSERT_TRUE(x.is_zero());
    });
  }
  // A zero in either dimension is a valid shape with no elements, not an error.
  EXPECT_TRUE(par_zeros(0, 5, true).storage().empty());
  EXPECT_TRUE(Matrix<BFieldElement>::par_zeros(5, 0, Order::kRowMajor).storage().empty());
}

TEST(MatrixHelper, ShapesThatOverflowPanic) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t n_rows, n_columns;
  };
  // Element count overflows; byte count of XFieldElements (24 bytes each) overflows.
  for (const Case& c : {Case{kMax / 2, 3}, Case{3, kMax / 2}, Case{kMax / 16, 2}}) {
    SCOPED_TRACE(testing::Message() << c.n_rows << " x " << c.n_columns);
    EXPECT_THAT([&] { (void)par_zeros(c.n_rows, c.n_columns, true); },
                ThrowsMessage<lumera::Panic>(HasSubstr("matrix size overflows")));
  }
}

TEST(MatrixHelper, SplittingTheMainMatrixGivesTheNineTables) {
  const std::size_t n = 4;
  Matrix<BFieldElement> main =
      Matrix<BFieldElement>::par_zeros(n, layout::kNumMainColumns, Order::kColumnMajor);
  const std::vector<MatrixView<BFieldElement>> views =
      horizontal_multi_slice_mut(main.view(), layout::kMainBoundaries);
  ASSERT_EQ(views.size(), layout::kNumTables);
  for (std::size_t t = 0; t < views.size(); ++t) {
    EXPECT_EQ(views[t].n_columns(), layout::kMainWidths[t]);
    EXPECT_EQ(views[t].n_rows(), n);
  }
  EXPECT_EQ(views.back().n_columns(), 10u);
  // A table's local column c is master column (its first column + c).
  views[1](2, layout::local_index(layout::ProcessorMainColumn::StackRegister0)) = b(77);
  EXPECT_EQ(main(2, layout::main_column(layout::ProcessorMainColumn::StackRegister0)), b(77));
  // The ninth view starts at master column 139, so its local column 9 is column 148, and row 3
  // lands at 148 * 4 + 3 = 595 in storage.
  views[8](3, 9) = b(5);
  EXPECT_EQ(main.storage()[148 * n + 3], b(5));
}

TEST(MatrixHelper, SplitEdges) {
  Matrix<XFieldElement> matrix = par_zeros(3, 2, true);
  // k boundaries describe k - 1 views, so a single boundary yields none; an empty list is accepted
  // too.
  EXPECT_TRUE(horizontal_multi_slice_mut(matrix.view(), std::vector<std::size_t>{1}).empty());
  EXPECT_TRUE(horizontal_multi_slice_mut(matrix.view(), std::vector<std::size_t>{}).empty());
  const auto two = horizontal_multi_slice_mut(matrix.view(), std::vector<std::size_t>{0, 1, 2});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].n_columns(), 1u);
  EXPECT_EQ(two[1].n_columns(), 1u);
  // The second view begins after one column of three rows, hence the offset of 3 elements.
  EXPECT_EQ(two[1].data(), matrix.storage().data() + 3);
  // Empty views where boundaries repeat.
  const auto with_empty =
      horizontal_multi_slice_mut(matrix.view(), std::vector<std::size_t>{0, 0, 2});
  ASSERT_EQ(with_empty.size(), 2u);
  EXPECT_EQ(with_empty[0].n_columns(), 0u);

  // The first list descends from 2 to 1; the second ends at 3 although the matrix has two columns.
  for (const std::vector<std::size_t>& bad :
       {std::vector<std::size_t>{0, 2, 1}, std::vector<std::size_t>{1, 3}}) {
    EXPECT_THAT([&] { (void)horizontal_multi_slice_mut(matrix.view(), bad); },
                ThrowsMessage<lumera::Panic>(
                    HasSubstr("column boundaries must be ascending and within the view")));
  }
}

TEST(MatrixHelper, ContiguousColumnSlices) {
  // The result is the indices plus one closing boundary, so that the last column also has an end.
  EXPECT_THAT(contiguous_column_slices(std::vector<std::size_t>{0, 1}), ElementsAre(0, 1, 2));
  std::vector<std::size_t> processor_aux(11);
  std::iota(processor_aux.begin(), processor_aux.end(), 0);
  std::vector<std::size_t> expected(12);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_THAT(contiguous_column_slices(processor_aux), ElementsAreArray(expected));

  // Split into single columns, as a table splits its aux view.
  Matrix<XFieldElement> aux = par_zeros(4, 11, true);
  const auto columns =
      horizontal_multi_slice_mut(aux.view(), contiguous_column_slices(processor_aux));
  ASSERT_EQ(columns.size(), 11u);
  for (const auto& c : columns) EXPECT_EQ(c.n_columns(), 1u);

  // Refused are the empty list, a gap, and a descending pair.
  for (const std::vector<std::size_t>& bad :
       {std::vector<std::size_t>{}, std::vector<std::size_t>{0, 2},
        std::vector<std::size_t>{1, 0}}) {
    EXPECT_THAT([&] { (void)contiguous_column_slices(bad); },
                ThrowsMessage<lumera::Panic>(HasSubstr("column indices must be consecutive")));
  }
}

TEST(MatrixHelper, BfeSliceGivesCoefficientsInOrder) {
  const std::vector<XFieldElement> xs = {XFieldElement(b(1), b(2), b(3)),
                                         XFieldElement(b(4), b(5), b(6))};
  // Each extension element contributes its three coefficients, lowest first, so two elements give
  // six.
  EXPECT_THAT(bfe_slice(xs), ElementsAre(b(1), b(2), b(3), b(4), b(5), b(6)));
  EXPECT_TRUE(bfe_slice({}).empty());
}

}  // namespace
}  // namespace orvik_vm::matrix_helper
