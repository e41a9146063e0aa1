/*
 * Implements a growable row-major table whose block comes from one of two allocators. Appends go
 * through grow_for, which picks a geometric size, and reserve, which does the allocating: small
 * tables use realloc, and larger ones move once into huge pages and stay there. huge_bytes_
 * records which allocator owns data_, so it has to change together with the pointer.
 */
#include "orvik_vm/aet/table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "lumera/huge_pages.h"
#include "lumera/panic.h"

namespace orvik_vm::aet {

// Storage is moved with memcpy, realloc and page remapping; field elements are plain words.
static_assert(std::is_trivially_copyable_v<lumera::math::BFieldElement>);

namespace {

// From this size on a table lives in huge pages: a run writes hundreds of megabytes of rows
// once, and first touches of small pages would cost more than the run itself. Below it the
// rounding to whole huge pages would waste too much.
constexpr std::size_t kHugeTableBytes = std::size_t{4} << 20;

}  // namespace

// Allocates nothing. Zero columns are refused because reserve divides by the column count and the
// row size.
Table::Table(std::size_t n_columns) : n_columns_(n_columns) {
  LUMERA_CHECK(n_columns > 0, "a table needs at least one column");
}

Table::Table(const Table& other) : n_columns_(other.n_columns_) {
  reserve(other.n_rows_);
  if (other.n_rows_ != 0) {
    std::memcpy(data_, other.data_, other.n_rows_ * n_columns_ * sizeof(BFieldElement));
  }
  n_rows_ = other.n_rows_;
}

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this table as it was.
    Table copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The source keeps its column count and becomes an empty table that can be appended to again.
Table::Table(Table&& other) noexcept
    : n_columns_(other.n_columns_),
      n_rows_(std::exchange(other.n_rows_, 0)),
      capacity_rows_(std::exchange(other.capacity_rows_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      huge_bytes_(std::exchange(other.huge_bytes_, 0)) {}

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    // release() leaves the members stale, so each of them is overwritten right after it.
    release();
    n_columns_ = other.n_columns_;
    n_rows_ = std::exchange(other.n_rows_, 0);
    capacity_rows_ = std::exchange(other.capacity_rows_, 0);
    data_ = std::exchange(other.data_, nullptr);
    huge_bytes_ = std::exchange(other.huge_bytes_, 0);
  }
  return *this;
}

Table::~Table() { release(); }

void Table::release() noexcept {
  if (huge_bytes_ != 0) {
    lumera::free_huge(data_, huge_bytes_);
  } else {
    std::free(data_);
  }
}

void Table::reserve(std::size_t n_rows) {
  // Never shrinks, and it also catches a request for zero rows, so realloc is not called with size
  // 0.
  if (n_rows <= capacity_rows_) return;
  // Dividing the limit instead of multiplying the request keeps the check itself from overflowing.
  LUMERA_CHECK(n_rows <= SIZE_MAX / 2 / sizeof(BFieldElement) / n_columns_, "table too large");
  const std::size_t row_bytes = n_columns_ * sizeof(BFieldElement);
  const std::size_t bytes = n_rows * row_bytes;
  // With 39 columns a row takes 312 bytes: 13443 rows stay below 4 MiB, and 13444 go to huge
  // pages.
  if (huge_bytes_ == 0 && bytes < kHugeTableBytes) {
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<BFieldElement*>(grown);
    capacity_rows_ = n_rows;
    return;
  }
  if (huge_bytes_ == 0) {
    void* block = lumera::allocate_huge(bytes);
    if (n_rows_ != 0) std::memcpy(block, data_, n_rows_ * row_bytes);
    std::free(data_);
    data_ = static_cast<BFieldElement*>(block);
  } else {
    // Needs the old block size, so huge_bytes_ is updated only afterwards.
    data_ = static_cast<BFieldElement*>(lumera::reallocate_huge(data_, huge_bytes_, bytes));
  }
  huge_bytes_ = lumera::huge_block_size(bytes);
  // Uses the rounded-up block size, so the slack becomes spare rows; a remainder smaller than a
  // row stays unused.
  capacity_rows_ = huge_bytes_ / row_bytes;
}

void Table::grow_for(std::size_t n_rows) {
  if (n_rows <= capacity_rows_) return;
  // Single appends give capacities 16, 32, 64 and so on, which keeps the copying per row constant
  // on average; a larger request is met directly.
  reserve(std::max({n_rows, 2 * capacity_rows_, std::size_t{16}}));
}

void Table::append_row(std::span<const BFieldElement> row) {
  LUMERA_CHECK(row.size() == n_columns_, "table row width mismatch");
  grow_for(n_rows_ + 1);
  std::memcpy(data_ + n_rows_ * n_columns_, row.data(), n_columns_ * sizeof(BFieldElement));
  ++n_rows_;
}

std::span<Table::BFieldElement> Table::append_zero_row() {
  grow_for(n_rows_ + 1);
  BFieldElement* row = data_ + n_rows_ * n_columns_;
  std::fill_n(row, n_columns_, BFieldElement());
  ++n_rows_;
  return {row, n_columns_};
}

// The row counts at once but its cells are left unset, which saves the fill that append_zero_row
// does.
std::span<Table::BFieldElement> Table::append_row_for_writing() {
  grow_for(n_rows_ + 1);
  BFieldElement* row = data_ + n_rows_ * n_columns_;
  ++n_rows_;
  return {row, n_columns_};
}

void Table::append_rows(const Table& other) {
  LUMERA_CHECK(other.n_columns_ == n_columns_, "table row width mismatch");
  if (other.n_rows_ == 0) return;
  grow_for(n_rows_ + other.n_rows_);
  // other.data_ is read after the growth, so appending a table to itself copies from the new
  // block.
  std::memcpy(data_ + n_rows_ * n_columns_, other.data_,
              other.n_rows_ * n_columns_ * sizeof(BFieldElement));
  n_rows_ += other.n_rows_;
}

bool operator==(const Table& a, const Table& b) {
  // The sizes are compared first because std::equal takes no end for the second range. Capacity
  // plays no part.
  return a.n_columns_ == b.n_columns_ && a.n_rows_ == b.n_rows_ &&
         std::equal(a.cells().begin(), a.cells().end(), b.cells().begin());
}

}  // namespace orvik_vm::aet
