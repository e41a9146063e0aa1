// Prime-field kernels with AVX-512 (8 words per vector): NTT butterflies, the scalings of the
// inverse transform and of cosets, and the row update of the schoolbook product, chosen at
// run time where the processor has the instructions. Same results as the scalar code, word for
// word. Pure; safe on any thread.
#pragma once

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

#include "lumera/math/ntt.h"

namespace lumera::math::internal {

// Every kernel REQUIRES simd::cpu_level() >= simd::Level::kAvx512.

// The decimation-in-time butterflies of `twiddles` over x[0, n) (bit-reversed already),
// on Montgomery words. REQUIRES: n a power of two >= 16, 4 <= stages <= log2 n,
// stage f holding at least 2^f factors.
void avx512_butterflies_base(uint64_t* x, std::size_t n, const TwiddleTable& twiddles);

// The same over extension-field elements stored as three consecutive words each.
void avx512_butterflies_extension(uint64_t* x, std::size_t n, const TwiddleTable& twiddles);

// out[j] += a * b[j] for j < len, on Montgomery words.
void avx512_multiply_add(uint64_t* out, uint64_t a, const uint64_t* b, std::size_t len);

// out[j] += a * b[j] for j < len over the extension field, every operand given as its three
// coefficient columns of Montgomery words.
void avx512_multiply_add_extension(uint64_t* const out[3], const uint64_t a[3],
                                   const uint64_t* const b[3], std::size_t len);

// x[j] *= factor for j < len, on Montgomery words.
void avx512_scale(uint64_t* x, std::size_t len, uint64_t factor);

// out[k] = in[k] * factor^k for k < n, on Montgomery words; `in` is `out` or does not overlap it.
void avx512_scale_by_powers(const uint64_t* in, uint64_t* out, std::size_t n, uint64_t factor);

// The same over n extension-field elements of three consecutive words each, every word of
// element k scaled by factor^k.
void avx512_scale_by_powers_extension(const uint64_t* in, uint64_t* out, std::size_t n,
                                      uint64_t factor);

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
