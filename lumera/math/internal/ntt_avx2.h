// Prime-field NTT kernels with AVX2 (4 words per vector): the butterflies of both fields and
// the scaling of the inverse transform, chosen at run time where the processor has the
// instructions. Same results as the scalar code, word for word. Pure; safe on any thread.
#pragma once

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

#include "lumera/math/ntt.h"

namespace lumera::math::internal {

// Every kernel REQUIRES simd::cpu_level() >= simd::Level::kAvx2.

// The decimation-in-time butterflies of `twiddles` over x[0, n) (bit-reversed already), on
// Montgomery words. REQUIRES: n a power of two >= 8, 3 <= stages <= log2 n, stage f holding at
// least 2^f factors.
void avx2_butterflies_base(uint64_t* x, std::size_t n, const TwiddleTable& twiddles);

// The same over extension-field elements stored as three consecutive words each.
void avx2_butterflies_extension(uint64_t* x, std::size_t n, const TwiddleTable& twiddles);

// x[j] *= factor for j < len, on Montgomery words.
void avx2_scale(uint64_t* x, std::size_t len, uint64_t factor);

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
