// Blocks for large arrays that are written once, such as trace tables: whole 2 MiB-aligned
// mappings that the kernel is asked to back with transparent huge pages, so a first touch
// faults once per 2 MiB instead of once per 4 KiB. Freed blocks go straight back to the
// system. Under AddressSanitizer the blocks come from malloc, so its bounds checks cover them.
// Thread-safe: no shared state.
#pragma once

#include <cstddef>

namespace lumera {

inline constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;

// `bytes` rounded up to whole huge pages: the size of the block that holds them.
// REQUIRES: bytes <= SIZE_MAX - kHugePageBytes.
[[nodiscard]] constexpr std::size_t huge_block_size(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// A block of huge_block_size(bytes) bytes (contents unspecified). Throws std::bad_alloc when
// the system refuses. REQUIRES: 0 < bytes <= SIZE_MAX / 2.
[[nodiscard]] void* allocate_huge(std::size_t bytes);

// Resizes `block`, of huge_block_size(old_bytes) bytes from allocate_huge or reallocate_huge,
// to huge_block_size(new_bytes) bytes and returns it; it may move, its first
// min(old_bytes, new_bytes) bytes are kept (by moving page mappings, not by copying). Throws
// std::bad_alloc when the system refuses; `block` is unchanged then.
// REQUIRES: 0 < new_bytes <= SIZE_MAX / 2.
[[nodiscard]] void* reallocate_huge(void* block, std::size_t old_bytes, std::size_t new_bytes);

// Returns `block`, of huge_block_size(bytes) bytes, to the system; null is ignored.
void free_huge(void* block, std::size_t bytes) noexcept;

}  // namespace lumera
