// The cache blocking of the vector NTT kernels: which stages run on which window of the list,
// shared by the AVX2 and AVX-512 butterflies. Pure; safe on any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lumera/math/ntt.h"

namespace lumera::math::internal {

// A kernel set K provides, on Montgomery words:
//   K::kFirstStages            stages done by K::first_stages (the ones below one vector width);
//   K::first_stages(x, len, twiddles, last)
//                              stages [0, kFirstStages) over x[0, len);
//   K::wide_stages(x, len, twiddles, first, last, ends)
//                              stages [first, last) over x[0, len), base field;
//   K::extension_wide_stages(x, len, twiddles, first, last)
//                              the same over elements [0, len) of three interleaved words each.
// `ends` (and the last argument of first_stages) says that the transform ends with these
// stages: a kernel that keeps words in a redundant form between stages makes them canonical
// there. The extension wide stages always end the transform.

// The butterflies of `twiddles` over x[0, n) (bit-reversed already), in three levels: blocks
// of 2^13 words (64 KiB) take their inner stages in the core's nearest caches, super-blocks of
// 2^17 words (1 MiB) the middle stages in the second-level cache, and only the outermost
// stages sweep the whole list. Stage counts are kept even where possible, for a kernel that
// takes two stages a sweep. REQUIRES: n a power of two, K::kFirstStages <= stages <= log2 n.
template <typename K>
void blocked_butterflies_base(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  constexpr int kBlockLog = 13;
  constexpr int kSuperBlockLog = 17;
  const int n_stages = static_cast<int>(twiddles.size());
  int block_log = std::min(n_stages, kBlockLog);
  int super_log = std::min(n_stages, kSuperBlockLog);
  if ((super_log - block_log) % 2 == 1 && block_log > K::kFirstStages + 1) --block_log;
  if ((n_stages - super_log) % 2 == 1 && super_log - block_log >= 2) --super_log;
  const std::size_t block = std::size_t{1} << block_log;
  const std::size_t super_block = std::size_t{1} << super_log;
  for (std::size_t sb = 0; sb < n; sb += super_block) {
    for (std::size_t b = sb; b < sb + super_block; b += block) {
      K::first_stages(x + b, block, twiddles, n_stages == K::kFirstStages);
      K::wide_stages(x + b, block, twiddles, K::kFirstStages, block_log, block_log == n_stages);
    }
    K::wide_stages(x + sb, super_block, twiddles, block_log, super_log, super_log == n_stages);
  }
  K::wide_stages(x, n, twiddles, super_log, n_stages, true);
}

// Extension-field blocks of 2^11 elements (48 KiB) are split into their coefficient columns.
constexpr int kExtensionBlockLog = 11;
using ExtensionColumns = uint64_t[3][std::size_t{1} << kExtensionBlockLog];

// The coefficient columns of elements e[0, len), and the elements back from them. Always
// inlined, so that the kernel sets' wrappers compile them for their own instructions.
[[gnu::always_inline]] inline void split_into_columns(const uint64_t* e, ExtensionColumns& columns,
                                                      std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    columns[0][i] = e[3 * i];
    columns[1][i] = e[3 * i + 1];
    columns[2][i] = e[3 * i + 2];
  }
}
[[gnu::always_inline]] inline void join_columns(const ExtensionColumns& columns, uint64_t* e,
                                                std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    e[3 * i] = columns[0][i];
    e[3 * i + 1] = columns[1][i];
    e[3 * i + 2] = columns[2][i];
  }
}

// The same over extension-field elements stored as three consecutive words each. Blocks are
// split into their three coefficient columns (K::split_columns, K::join_columns: the two
// functions above), take their inner stages as base-field lists, and are put back together;
// the wide stages then run on the interleaved list.
template <typename K>
void blocked_butterflies_extension(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  const int n_stages = static_cast<int>(twiddles.size());
  const int block_log = std::min(n_stages, kExtensionBlockLog);
  const std::size_t block = std::size_t{1} << block_log;
  const bool ends = block_log == n_stages;
  alignas(64) ExtensionColumns columns;
  for (std::size_t b = 0; b < n; b += block) {
    uint64_t* e = x + 3 * b;
    K::split_columns(e, columns, block);
    for (auto& column : columns) {
      K::first_stages(column, block, twiddles, n_stages == K::kFirstStages);
      K::wide_stages(column, block, twiddles, K::kFirstStages, block_log, ends);
    }
    K::join_columns(columns, e, block);
  }
  K::extension_wide_stages(x, n, twiddles, block_log, n_stages);
}

}  // namespace lumera::math::internal
