// The process-wide NTT caches: 32 slots each, keyed by log2 of the length (lengths 0 and 1
// share slot 0), filled once on first use and never freed. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/ntt.h"

namespace lumera::math::internal {

// The slot key of a length: log2(n) for n >= 1, 0 for n = 0.
[[nodiscard]] int ntt_slot(std::size_t n);

// The cached tables of the slot of n; the first caller of a slot builds it for its own n,
// concurrent first callers wait for it. The references stay valid for the life of the process.
[[nodiscard]] const TwiddleTable& forward_twiddles(std::size_t n);
[[nodiscard]] const TwiddleTable& inverse_twiddles(std::size_t n);
[[nodiscard]] const std::vector<uint32_t>& cached_swap_indices(std::size_t n);

// `ntt_unchecked` on the kernels used where the processor lacks AVX-512.
void portable_ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles);
void portable_ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles);

// `scale_by_powers` without vector instructions.
void portable_scale_by_powers(std::span<const BFieldElement> in, BFieldElement factor,
                              std::span<BFieldElement> out);
void portable_scale_by_powers(std::span<const XFieldElement> in, BFieldElement factor,
                              std::span<XFieldElement> out);

// The transform as plainly written: the swap table, then one radix-2 pass per stage. The
// reference the fast kernels are tested against.
void plain_ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles);
void plain_ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles);

}  // namespace lumera::math::internal
