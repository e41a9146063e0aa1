#include "lumera/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMERA_HUGE_PAGES_FROM_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__)
#define LUMERA_HUGE_PAGES_FROM_MALLOC 1
#endif

#ifndef LUMERA_HUGE_PAGES_FROM_MALLOC
#include <sys/mman.h>
#endif

namespace lumera {

#ifdef LUMERA_HUGE_PAGES_FROM_MALLOC

void* allocate_huge(std::size_t bytes) {
  void* block = std::malloc(huge_block_size(bytes));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* reallocate_huge(void* block, std::size_t, std::size_t new_bytes) {
  void* resized = std::realloc(block, huge_block_size(new_bytes));
  if (resized == nullptr) throw std::bad_alloc();
  return resized;
}

void free_huge(void* block, std::size_t) noexcept { std::free(block); }

#else

namespace {

std::uintptr_t address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }
void* pointer(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

// A fresh mapping of `size` + one huge page, from which the caller carves an aligned block.
// A readable one is charged to the system's commit limit now, so that a block the machine
// cannot hold fails here rather than on its first touch.
std::uintptr_t map_with_slack(std::size_t size, bool readable) {
  const int prot = readable ? PROT_READ | PROT_WRITE : PROT_NONE;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (readable ? 0 : MAP_NORESERVE);
  void* raw = mmap(nullptr, size + kHugePageBytes, prot, flags, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  return address(raw);
}

// Unmaps the parts of the slack mapping at `raw` outside [aligned, aligned + size).
void trim_slack(std::uintptr_t raw, std::uintptr_t aligned, std::size_t size) {
  if (aligned > raw) munmap(pointer(raw), aligned - raw);
  const std::uintptr_t end = raw + size + kHugePageBytes;
  if (end > aligned + size) munmap(pointer(aligned + size), end - (aligned + size));
}

std::uintptr_t align_up(std::uintptr_t a) {
  return (a + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// Only a hint: where the kernel offers no transparent huge pages, ordinary pages serve.
void advise(std::uintptr_t begin, std::size_t size) {
  (void)madvise(pointer(begin), size, MADV_HUGEPAGE);
}

}  // namespace

void* allocate_huge(std::size_t bytes) {
  const std::size_t size = huge_block_size(bytes);
  const std::uintptr_t raw = map_with_slack(size, /*readable=*/true);
  const std::uintptr_t aligned = align_up(raw);
  trim_slack(raw, aligned, size);
  advise(aligned, size);
  return pointer(aligned);
}

void* reallocate_huge(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  const std::size_t old_size = huge_block_size(old_bytes);
  const std::size_t new_size = huge_block_size(new_bytes);
  if (new_size == old_size) return block;
  if (new_size < old_size) {
    munmap(pointer(address(block) + new_size), old_size - new_size);
    return block;
  }
  // In place when the addresses behind the block are free.
  if (mremap(block, old_size, new_size, 0) != MAP_FAILED) {
    advise(address(block), new_size);
    return block;
  }
  // Else onto an aligned stretch of a fresh reservation, where the huge pages move whole; the
  // block keeps its access rights there.
  const std::uintptr_t raw = map_with_slack(new_size, /*readable=*/false);
  const std::uintptr_t aligned = align_up(raw);
  if (mremap(block, old_size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED, pointer(aligned)) ==
      MAP_FAILED) {
    munmap(pointer(raw), new_size + kHugePageBytes);
    throw std::bad_alloc();
  }
  trim_slack(raw, aligned, new_size);
  advise(aligned, new_size);
  return pointer(aligned);
}

void free_huge(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) munmap(block, huge_block_size(bytes));
}

#endif

}  // namespace lumera
