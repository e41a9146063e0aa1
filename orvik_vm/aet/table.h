// Table: a two-dimensional table of field elements with a fixed column count, stored
// row-major in one contiguous block that grows geometrically as rows are appended; large
// blocks live in huge pages (lumera/huge_pages.h). The block is freed with the table.
// Thread-compatible: one writer, or any number of readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lumera/math/b_field_element.h"

namespace orvik_vm::aet {

class Table {
 public:
  using BFieldElement = lumera::math::BFieldElement;

  // An empty table of `n_columns` columns. REQUIRES: n_columns > 0.
  explicit Table(std::size_t n_columns);
  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  ~Table();

  [[nodiscard]] std::size_t n_columns() const { return n_columns_; }
  [[nodiscard]] std::size_t n_rows() const { return n_rows_; }
  [[nodiscard]] bool empty() const { return n_rows_ == 0; }

  // Appends one row. Panics "table row width mismatch" when the row has another width.
  void append_row(std::span<const BFieldElement> row);
  // Appends one row of zeros and returns it for filling in place; valid until the next append.
  [[nodiscard]] std::span<BFieldElement> append_zero_row();
  // Appends one row whose cells the caller must all write; valid until the next append.
  [[nodiscard]] std::span<BFieldElement> append_row_for_writing();
  // Appends all rows of `other`, which must have the same column count.
  void append_rows(const Table& other);

  // Row `row_idx` (REQUIRES: row_idx < n_rows()); valid until the next append.
  [[nodiscard]] std::span<const BFieldElement> row(std::size_t row_idx) const {
    return {data_ + row_idx * n_columns_, n_columns_};
  }
  [[nodiscard]] std::span<BFieldElement> row(std::size_t row_idx) {
    return {data_ + row_idx * n_columns_, n_columns_};
  }
  [[nodiscard]] BFieldElement at(std::size_t row_idx, std::size_t column) const {
    return data_[row_idx * n_columns_ + column];
  }
  [[nodiscard]] BFieldElement& at(std::size_t row_idx, std::size_t column) {
    return data_[row_idx * n_columns_ + column];
  }
  // All cells, row after row.
  [[nodiscard]] std::span<const BFieldElement> cells() const {
    return {data_, n_rows_ * n_columns_};
  }

  // Makes room for at least `n_rows` rows without further growth.
  void reserve(std::size_t n_rows);

  friend bool operator==(const Table& a, const Table& b);

 private:
  void grow_for(std::size_t n_rows);
  void release() noexcept;

  std::size_t n_columns_;
  std::size_t n_rows_ = 0;
  std::size_t capacity_rows_ = 0;
  BFieldElement* data_ = nullptr;
  // The size of the block when it comes from lumera::allocate_huge, else 0 (malloc).
  std::size_t huge_bytes_ = 0;
};

}  // namespace orvik_vm::aet
