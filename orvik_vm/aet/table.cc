#include "orvik_vm/aet/table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "lumera/panic.h"

#include <mutex>
#include <vector>

namespace orvik_vm::aet {

// Storage is managed with realloc, which large blocks grow by remapping pages instead of
// copying them; field elements are plain words.
static_assert(std::is_trivially_copyable_v<lumera::math::BFieldElement>);

namespace {

// Freed large blocks are kept for the next table: a run writes hundreds of megabytes of
// rows once, and first-touch page faults would otherwise cost more than the run itself.
// At most kMaxBlocks blocks and kMaxBytes bytes are kept; the cache is never destroyed.
class BlockCache {
 public:
  static constexpr std::size_t kMinBytes = std::size_t{4} << 20;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
  static constexpr std::size_t kMaxBlocks = 4;

  static BlockCache& instance() {
    static BlockCache* const cache = new BlockCache;
    return *cache;
  }

  // The smallest kept block of at least `bytes` (and its size), or {nullptr, 0}.
  std::pair<void*, std::size_t> take(std::size_t bytes) {
    if (bytes < kMinBytes) return {nullptr, 0};
    std::lock_guard lock(mutex_);
    std::size_t best = blocks_.size();
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].bytes >= bytes && (best == blocks_.size() || blocks_[i].bytes < blocks_[best].bytes)) {
        best = i;
      }
    }
    if (best == blocks_.size()) return {nullptr, 0};
    const Block block = blocks_[best];
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
    total_ -= block.bytes;
    return {block.data, block.bytes};
  }

  // Keeps the block for a later table, or frees it.
  void give(void* data, std::size_t bytes) {
    if (data == nullptr) return;
    if (bytes < kMinBytes || bytes > kMaxBytes) {
      std::free(data);
      return;
    }
    std::vector<void*> evicted;
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back({data, bytes});
      total_ += bytes;
      while (blocks_.size() > kMaxBlocks || total_ > kMaxBytes) {
        auto smallest = blocks_.begin();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
          if (it->bytes < smallest->bytes) smallest = it;
        }
        total_ -= smallest->bytes;
        evicted.push_back(smallest->data);
        blocks_.erase(smallest);
      }
    }
    for (void* block : evicted) std::free(block);
  }

 private:
  struct Block {
    void* data;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;
  std::size_t total_ = 0;
};

}  // namespace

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
    Table copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Table::Table(Table&& other) noexcept
    : n_columns_(other.n_columns_),
      n_rows_(std::exchange(other.n_rows_, 0)),
      capacity_rows_(std::exchange(other.capacity_rows_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    BlockCache::instance().give(data_, capacity_rows_ * n_columns_ * sizeof(BFieldElement));
    n_columns_ = other.n_columns_;
    n_rows_ = std::exchange(other.n_rows_, 0);
    capacity_rows_ = std::exchange(other.capacity_rows_, 0);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

Table::~Table() {
  BlockCache::instance().give(data_, capacity_rows_ * n_columns_ * sizeof(BFieldElement));
}

void Table::reserve(std::size_t n_rows) {
  if (n_rows <= capacity_rows_) return;
  LUMERA_CHECK(n_rows <= SIZE_MAX / sizeof(BFieldElement) / n_columns_, "table too large");
  const std::size_t row_bytes = n_columns_ * sizeof(BFieldElement);
  if (const auto [kept, kept_bytes] = BlockCache::instance().take(n_rows * row_bytes); kept) {
    if (n_rows_ != 0) std::memcpy(kept, data_, n_rows_ * row_bytes);
    BlockCache::instance().give(data_, capacity_rows_ * row_bytes);
    data_ = static_cast<BFieldElement*>(kept);
    capacity_rows_ = kept_bytes / row_bytes;
    return;
  }
  void* grown = std::realloc(data_, n_rows * n_columns_ * sizeof(BFieldElement));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<BFieldElement*>(grown);
  capacity_rows_ = n_rows;
}

void Table::grow_for(std::size_t n_rows) {
  if (n_rows <= capacity_rows_) return;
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
  std::memcpy(data_ + n_rows_ * n_columns_, other.data_,
              other.n_rows_ * n_columns_ * sizeof(BFieldElement));
  n_rows_ += other.n_rows_;
}

bool operator==(const Table& a, const Table& b) {
  return a.n_columns_ == b.n_columns_ && a.n_rows_ == b.n_rows_ &&
         std::equal(a.cells().begin(), a.cells().end(), b.cells().begin());
}

}  // namespace orvik_vm::aet
