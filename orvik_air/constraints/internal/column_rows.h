// The columns of a column-major table from one row on, as the row lanes read them: rows
// r, r + 1, ... of column j lie at first + j * stride. Each level's MainRows and AuxRows load
// their lanes from column(j). A plain view.
#pragma once

#include <cstddef>

namespace orvik_air::constraints::internal {

template <typename T>
class ColumnRows {
 public:
  ColumnRows(const T* first, std::size_t length, std::size_t stride)
      : first_(first), length_(length), stride_(stride) {}
  // The number of columns.
  [[nodiscard]] std::size_t size() const { return length_; }

 protected:
  // Column j from the first row on. REQUIRES: j < size().
  [[nodiscard]] const T* column(std::size_t j) const { return first_ + j * stride_; }

 private:
  const T* first_;
  std::size_t length_;
  std::size_t stride_;
};

}  // namespace orvik_air::constraints::internal
