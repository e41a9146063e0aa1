#include "lumera/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumera {
namespace {

// Word i of a block holds i + seed.
void fill(void* block, std::size_t bytes, uint64_t seed) {
  auto* words = static_cast<uint64_t*>(block);
  for (std::size_t i = 0; i < bytes / 8; ++i) words[i] = i + seed;
}

// The index of the first word that does not hold i + seed, or bytes / 8.
std::size_t first_mismatch(const void* block, std::size_t bytes, uint64_t seed) {
  const auto* words = static_cast<const uint64_t*>(block);
  for (std::size_t i = 0; i < bytes / 8; ++i) {
    if (words[i] != i + seed) return i;
  }
  return bytes / 8;
}

TEST(HugePages, BlockSizesAreWholeHugePages) {
  EXPECT_EQ(huge_block_size(1), kHugePageBytes);
  EXPECT_EQ(huge_block_size(kHugePageBytes), kHugePageBytes);
  EXPECT_EQ(huge_block_size(kHugePageBytes + 1), 2 * kHugePageBytes);
}

// Growth in place, growth that has to move the block, and shrinking keep the contents.
TEST(HugePages, ResizingKeepsTheContents) {
  const std::size_t small = 3 * kHugePageBytes - 8, large = 7 * kHugePageBytes + 24;
  void* block = allocate_huge(small);
  fill(block, huge_block_size(small), 1);

  block = reallocate_huge(block, small, large);
  EXPECT_EQ(first_mismatch(block, huge_block_size(small), 1), huge_block_size(small) / 8);
  fill(block, huge_block_size(large), 2);

#if defined(__linux__) && defined(MAP_FIXED_NOREPLACE)
  // A page mapped right behind the block leaves no room to grow in place.
  auto* const behind = static_cast<char*>(block) + huge_block_size(large);
  void* guard =
      mmap(behind, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (guard != behind && guard != MAP_FAILED) {
    munmap(guard, 4096);
    guard = MAP_FAILED;
  }
#endif
  void* const moved = reallocate_huge(block, large, 2 * large);
#if defined(__linux__) && defined(MAP_FIXED_NOREPLACE)
  if (guard != MAP_FAILED) {
    EXPECT_NE(moved, block);
    munmap(guard, 4096);
  }
#endif
  block = moved;
  EXPECT_EQ(first_mismatch(block, huge_block_size(large), 2), huge_block_size(large) / 8);
  fill(block, huge_block_size(2 * large), 3);

  block = reallocate_huge(block, 2 * large, small);
  EXPECT_EQ(first_mismatch(block, huge_block_size(small), 3), huge_block_size(small) / 8);
  free_huge(block, small);
  free_huge(nullptr, small);
}

}  // namespace
}  // namespace lumera
