// Prime-field kernels with AVX2 (4 words per vector): the NTT butterflies of both fields, a
// tile transposition of the bit reversal, the scalings of the inverse transform and of cosets,
// and the row update of the schoolbook product, chosen at run time where the processor has
// the instructions. Same results as the scalar code, word for word. Pure; safe on any thread.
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

// out[j] += a * b[j] for j < len, on Montgomery words.
void avx2_multiply_add(uint64_t* out, uint64_t a, const uint64_t* b, std::size_t len);

// out[j] += a * b[j] for j < len over the extension field, every operand given as its three
// coefficient columns of Montgomery words.
void avx2_multiply_add_extension(uint64_t* const out[3], const uint64_t a[3],
                                 const uint64_t* const b[3], std::size_t len);

// The transposition of a 32 x 32 tile of words (row-major, 256 bytes a row): rows[j][c] becomes
// tile[c][j]. The bit reversal's write-back.
void avx2_transpose_tile(const uint64_t* tile, uint64_t* const rows[32]);

// x[j] *= factor for j < len, on Montgomery words.
void avx2_scale(uint64_t* x, std::size_t len, uint64_t factor);

// out[k] = in[k] * factor^k for k < n, on Montgomery words; `in` is `out` or does not overlap it.
void avx2_scale_by_powers(const uint64_t* in, uint64_t* out, std::size_t n, uint64_t factor);

// The same over n extension-field elements of three consecutive words each, every word of
// element k scaled by factor^k.
void avx2_scale_by_powers_extension(const uint64_t* in, uint64_t* out, std::size_t n,
                                    uint64_t factor);

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
