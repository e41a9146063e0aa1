/*
 * Allocates, fills and copies the matrices, and cuts views into side-by-side column ranges. Both
 * par_zeros and clone get raw storage from one checked allocator and then construct every element
 * in parallel. The boundary lists built here are what horizontal_multi_slice_mut takes to produce
 * disjoint views, which separate workers can fill.
 */
#include "orvik_vm/matrix_helper/matrix_helper.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "lumera/pool.h"

namespace orvik_vm::matrix_helper {
namespace {

// Elements per chunk of the parallel zero fill: large enough that a chunk outweighs its
// scheduling, small enough to spread a table of a few megabytes over the pool.
constexpr std::size_t kZeroChunk = std::size_t{1} << 15;

}  // namespace

template <typename T>
Matrix<T> Matrix<T>::uninitialized(std::size_t n_rows, std::size_t n_columns, Order order) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Dividing avoids a product that could wrap before it is tested: 2^60 rows of 88 columns exceed
  // kMax / 88 and panic here. The zero test keeps the division defined.
  LUMERA_CHECK(n_columns == 0 || n_rows <= kMax / n_columns, "matrix size overflows");
  const std::size_t n_elements = n_rows * n_columns;
  LUMERA_CHECK(n_elements <= kMax / sizeof(T), "matrix size overflows");
  Matrix m;
  m.n_rows_ = n_rows;
  m.n_columns_ = n_columns;
  m.order_ = order;
  // An empty shape allocates nothing and keeps a null pointer. The alignment passed here must
  // match the one in Free.
  if (n_elements != 0) {
    m.data_.reset(
        static_cast<T*>(::operator new (n_elements * sizeof(T), std::align_val_t{kAlignment})));
  }
  return m;
}

template <typename T>
Matrix<T> Matrix<T>::par_zeros(std::size_t n_rows, std::size_t n_columns, Order order) {
  Matrix m = uninitialized(n_rows, n_columns, order);
  T* const data = m.data_.get();
  lumera::parallel_for(0, n_rows * n_columns, kZeroChunk, [data](std::size_t lo, std::size_t hi) {
    // The storage holds no objects yet, so elements are constructed in place, not assigned.
    std::uninitialized_fill(data + lo, data + hi, T());
  });
  return m;
}

template <typename T>
Matrix<T> Matrix<T>::clone() const {
  Matrix m = uninitialized(n_rows_, n_columns_, order_);
  const T* const from = data_.get();
  T* const to = m.data_.get();
  // Copying in storage order is enough because the clone has the same shape and order.
  lumera::parallel_for(0, n_rows_ * n_columns_, kZeroChunk,
                       [from, to](std::size_t lo, std::size_t hi) {
                         std::uninitialized_copy(from + lo, from + hi, to + lo);
                       });
  return m;
}

// Widths 3, 5, 2 give 0, 3, 8, 10; no widths give just 0.
std::vector<std::size_t> partial_sums(std::span<const std::size_t> widths) {
  std::vector<std::size_t> sums = {0};
  sums.reserve(widths.size() + 1);
  for (const std::size_t w : widths) sums.push_back(sums.back() + w);
  return sums;
}

template <typename T>
std::vector<MatrixView<T>> horizontal_multi_slice_mut(MatrixView<T> view,
                                                      std::span<const std::size_t> boundaries) {
  std::vector<MatrixView<T>> views;
  // Returns before the check below, so a lone boundary is not validated.
  if (boundaries.size() < 2) return views;
  LUMERA_CHECK(
      std::is_sorted(boundaries.begin(), boundaries.end()) && boundaries.back() <= view.n_columns(),
      "column boundaries must be ascending and within the view");
  views.reserve(boundaries.size() - 1);
  // Equal neighbours give a view without columns: boundaries 0, 3, 3, 5 yield widths 3, 0 and 2.
  for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
    views.push_back(view.columns(boundaries[k], boundaries[k + 1]));
  }
  return views;
}

std::vector<std::size_t> contiguous_column_slices(std::span<const std::size_t> column_indices) {
  // Must come first, since back() below needs an element.
  LUMERA_CHECK(!column_indices.empty(), "column indices must be consecutive");
  for (std::size_t k = 1; k < column_indices.size(); ++k) {
    LUMERA_CHECK(column_indices[k] == column_indices[k - 1] + 1,
                 "column indices must be consecutive");
  }
  // Indices 4, 5, 6 become 4, 5, 6, 7, which is three one-column ranges.
  std::vector<std::size_t> boundaries(column_indices.begin(), column_indices.end());
  boundaries.push_back(column_indices.back() + 1);
  return boundaries;
}

std::span<const BFieldElement> bfe_slice(std::span<const XFieldElement> xs) {
  // An XFieldElement is exactly its three coefficients, so a run of them is a run of words.
  static_assert(sizeof(XFieldElement) == 3 * sizeof(BFieldElement));
  static_assert(std::is_standard_layout_v<XFieldElement>);
  return {reinterpret_cast<const BFieldElement*>(xs.data()), 3 * xs.size()};
}

// The member templates are defined in this source file, so other element types need their own
// instantiation here to link.
template class Matrix<BFieldElement>;
template class Matrix<XFieldElement>;
template std::vector<MatrixView<BFieldElement>> horizontal_multi_slice_mut(
    MatrixView<BFieldElement>, std::span<const std::size_t>);
template std::vector<MatrixView<XFieldElement>> horizontal_multi_slice_mut(
    MatrixView<XFieldElement>, std::span<const std::size_t>);
template std::vector<MatrixView<const BFieldElement>> horizontal_multi_slice_mut(
    MatrixView<const BFieldElement>, std::span<const std::size_t>);
template std::vector<MatrixView<const XFieldElement>> horizontal_multi_slice_mut(
    MatrixView<const XFieldElement>, std::span<const std::size_t>);

}  // namespace orvik_vm::matrix_helper
