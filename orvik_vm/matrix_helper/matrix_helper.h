// Two-dimensional tables of field elements: `Matrix`, an owning table stored column by column
// (every column one contiguous run) or row by row, and `MatrixView`, a borrowed strided view of
// some of its rows and columns. Disjoint column views of one matrix can be handed to parallel
// workers; a matrix or view is otherwise used by one thread at a time (or read by many).
// Also the helpers that split a table into per-table views and that view extension-field
// elements as base-field words.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_vm::matrix_helper {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// A one-dimensional view with a stride: a row of a column-major matrix or a column of a
// row-major one. Valid as long as the matrix it views.
template <typename T>
class StridedSpan {
 public:
  constexpr StridedSpan() = default;
  constexpr StridedSpan(T* data, std::size_t size, std::size_t stride)
      : data_(data), size_(size), stride_(stride) {}
  // A view of a constant element type from one of a mutable one.
  template <typename U>
  requires std::is_same_v<T, const U>
  constexpr StridedSpan(const StridedSpan<U>& other)  // NOLINT(google-explicit-constructor)
      : data_(other.data()), size_(other.size()), stride_(other.stride()) {}

  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  [[nodiscard]] constexpr std::size_t stride() const { return stride_; }
  [[nodiscard]] constexpr T* data() const { return data_; }
  // REQUIRES: i < size().
  [[nodiscard]] constexpr T& operator[](std::size_t i) const { return data_[i * stride_]; }
  [[nodiscard]] constexpr bool is_contiguous() const { return stride_ == 1 || size_ <= 1; }
  // The elements, in order, as a new list.
  [[nodiscard]] std::vector<std::remove_const_t<T>> to_vector() const {
    std::vector<std::remove_const_t<T>> out(size_);
    for (std::size_t i = 0; i < size_; ++i) out[i] = (*this)[i];
    return out;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t stride_ = 1;
};

// A view of n_rows x n_columns elements: element (r, c) at data[r * row_stride + c *
// column_stride]. `T` is `const E` for a read-only view. Valid as long as the matrix it views.
template <typename T>
class MatrixView {
 public:
  constexpr MatrixView() = default;
  constexpr MatrixView(T* data, std::size_t n_rows, std::size_t n_columns, std::size_t row_stride,
                       std::size_t column_stride)
      : data_(data),
        n_rows_(n_rows),
        n_columns_(n_columns),
        row_stride_(row_stride),
        column_stride_(column_stride) {}
  template <typename U>
  requires std::is_same_v<T, const U>
  constexpr MatrixView(const MatrixView<U>& other)  // NOLINT(google-explicit-constructor)
      : MatrixView(other.data(), other.n_rows(), other.n_columns(), other.row_stride(),
                   other.column_stride()) {}

  [[nodiscard]] constexpr std::size_t n_rows() const { return n_rows_; }
  [[nodiscard]] constexpr std::size_t n_columns() const { return n_columns_; }
  [[nodiscard]] constexpr std::size_t row_stride() const { return row_stride_; }
  [[nodiscard]] constexpr std::size_t column_stride() const { return column_stride_; }
  [[nodiscard]] constexpr T* data() const { return data_; }

  // REQUIRES: row < n_rows(), column < n_columns().
  [[nodiscard]] constexpr T& operator()(std::size_t row, std::size_t column) const {
    return data_[row * row_stride_ + column * column_stride_];
  }
  // Panics "matrix index out of range" outside the view.
  [[nodiscard]] T& at(std::size_t row, std::size_t column) const {
    LUMERA_CHECK(row < n_rows_ && column < n_columns_, "matrix index out of range");
    return (*this)(row, column);
  }

  // Row `row` (column `column`), strided. Panics "matrix index out of range" outside the view.
  [[nodiscard]] StridedSpan<T> row(std::size_t row) const {
    LUMERA_CHECK(row < n_rows_, "matrix index out of range");
    return {data_ + row * row_stride_, n_columns_, column_stride_};
  }
  [[nodiscard]] StridedSpan<T> column(std::size_t column) const {
    LUMERA_CHECK(column < n_columns_, "matrix index out of range");
    return {data_ + column * column_stride_, n_rows_, row_stride_};
  }
  // Column `column` as one contiguous slice; panics "column is not contiguous" unless the
  // view is column-major, and "matrix index out of range" outside the view.
  [[nodiscard]] std::span<T> contiguous_column(std::size_t column) const {
    const StridedSpan<T> c = this->column(column);
    LUMERA_CHECK(c.is_contiguous(), "column is not contiguous");
    return {c.data(), c.size()};
  }
  // Row `row` as one contiguous slice; panics "row is not contiguous" unless row-major.
  [[nodiscard]] std::span<T> contiguous_row(std::size_t row) const {
    const StridedSpan<T> r = this->row(row);
    LUMERA_CHECK(r.is_contiguous(), "row is not contiguous");
    return {r.data(), r.size()};
  }

  // The columns [begin, end) (rows [begin, end)) over all rows (all columns). Panics
  // "matrix view range out of bounds" unless begin <= end <= n_columns() (n_rows()).
  [[nodiscard]] MatrixView columns(std::size_t begin, std::size_t end) const {
    LUMERA_CHECK(begin <= end && end <= n_columns_, "matrix view range out of bounds");
    return {data_ + begin * column_stride_, n_rows_, end - begin, row_stride_, column_stride_};
  }
  [[nodiscard]] MatrixView rows(std::size_t begin, std::size_t end) const {
    LUMERA_CHECK(begin <= end && end <= n_rows_, "matrix view range out of bounds");
    return {data_ + begin * row_stride_, end - begin, n_columns_, row_stride_, column_stride_};
  }
  [[nodiscard]] MatrixView columns(orvik_air::table::ColumnRange range) const {
    return columns(range.begin, range.end);
  }

 private:
  T* data_ = nullptr;
  std::size_t n_rows_ = 0;
  std::size_t n_columns_ = 0;
  std::size_t row_stride_ = 1;
  std::size_t column_stride_ = 1;
};

enum class Order { kColumnMajor, kRowMajor };

// An owning n_rows x n_columns table of field elements in one aligned allocation.
// Move-only; `clone` copies.
template <typename T>
class Matrix {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // An empty 0 x 0 matrix.
  Matrix() = default;

  // A matrix of the given shape with every element zero, zeroed in parallel on the pool.
  // Panics "matrix size overflows" when the element count or byte count does not fit a
  // size_t; throws std::bad_alloc when the memory is not there.
  [[nodiscard]] static Matrix par_zeros(std::size_t n_rows, std::size_t n_columns, Order order);

  [[nodiscard]] std::size_t n_rows() const { return n_rows_; }
  [[nodiscard]] std::size_t n_columns() const { return n_columns_; }
  [[nodiscard]] Order order() const { return order_; }

  [[nodiscard]] MatrixView<T> view() {
    return {data_.get(), n_rows_, n_columns_, row_stride(), column_stride()};
  }
  [[nodiscard]] MatrixView<const T> view() const {
    return {data_.get(), n_rows_, n_columns_, row_stride(), column_stride()};
  }
  // All elements in storage order (column after column when column-major).
  [[nodiscard]] std::span<T> storage() { return {data_.get(), n_rows_ * n_columns_}; }
  [[nodiscard]] std::span<const T> storage() const { return {data_.get(), n_rows_ * n_columns_}; }

  // REQUIRES: row < n_rows(), column < n_columns().
  [[nodiscard]] T& operator()(std::size_t row, std::size_t column) { return view()(row, column); }
  [[nodiscard]] const T& operator()(std::size_t row, std::size_t column) const {
    return view()(row, column);
  }

  [[nodiscard]] Matrix clone() const;

 private:
  struct Free {
    void operator()(T* p) const { ::operator delete (p, std::align_val_t{kAlignment}); }
  };
  static constexpr std::size_t kAlignment = 64;

  [[nodiscard]] std::size_t row_stride() const {
    return order_ == Order::kColumnMajor ? 1 : n_columns_;
  }
  [[nodiscard]] std::size_t column_stride() const {
    return order_ == Order::kColumnMajor ? n_rows_ : 1;
  }
  // Reserves the storage of the shape without initialising it.
  static Matrix uninitialized(std::size_t n_rows, std::size_t n_columns, Order order);

  std::unique_ptr<T, Free> data_;
  std::size_t n_rows_ = 0;
  std::size_t n_columns_ = 0;
  Order order_ = Order::kColumnMajor;
};

// A matrix of the given shape, every element zero, column-major when `column_major` is set.
template <typename T = XFieldElement>
[[nodiscard]] Matrix<T> par_zeros(std::size_t n_rows, std::size_t n_columns, bool column_major) {
  return Matrix<T>::par_zeros(n_rows, n_columns,
                              column_major ? Order::kColumnMajor : Order::kRowMajor);
}

// For k widths, the k + 1 running sums starting with 0 (the boundaries of tables side by side).
using orvik_air::table::partial_sums;
[[nodiscard]] std::vector<std::size_t> partial_sums(std::span<const std::size_t> widths);

// For boundaries b0 <= b1 <= ... <= bk, the k disjoint column views [b0, b1), ..., [b(k-1), bk)
// of `view`, in this order, each over all rows; the columns left of b0 and right of bk are in
// none. Fewer than two boundaries give no view. Panics "column boundaries must be ascending and
// within the view" unless the boundaries are non-decreasing and bk <= view.n_columns().
template <typename T>
[[nodiscard]] std::vector<MatrixView<T>> horizontal_multi_slice_mut(
    MatrixView<T> view, std::span<const std::size_t> boundaries);

// The given column indices followed by (last index + 1): the boundaries that split a view of
// those columns into one view per column. Panics "column indices must be consecutive" unless
// the list is non-empty and each index is one more than the one before.
[[nodiscard]] std::vector<std::size_t> contiguous_column_slices(
    std::span<const std::size_t> column_indices);

// The extension-field elements as three times as many base-field words, each element giving
// coefficients 0, 1, 2 in this order. Valid as long as `xs`.
[[nodiscard]] std::span<const BFieldElement> bfe_slice(std::span<const XFieldElement> xs);

}  // namespace orvik_vm::matrix_helper
