// Number-theoretic transforms of power-of-two length over the prime field and its cubic
// extension, in place, on twiddle and bit-reversal tables cached per size.
// Thread-safe: any number of threads may transform at once; each cache slot is built once,
// by the first thread that needs it, and read without locking afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace lumera::math {

// The twiddle factors of a length n = 2^k for a root r of order n: k stage lists, stage f
// holding w_f^0, w_f^1, ..., w_f^(2^f - 1) with w_f = r^(n / 2^(f+1)). Empty for n <= 1.
using TwiddleTable = std::vector<std::vector<BFieldElement>>;

// x[j] becomes sum_i x[i] * w^(i*j), w = primitive_root_of_unity(n); natural order in and out.
// REQUIRES: n = x.size() is 0 or a power of two; otherwise throws Panic
// "assertion failed: slice_len == 0 || slice_len.is_power_of_two()" (and "slice should be no
// longer than u32::MAX" above 2^32 - 1). An extension-field list transforms each coefficient
// position as a base-field list would.
void ntt(std::span<BFieldElement> x);
void ntt(std::span<XFieldElement> x);

// The exact inverse of `ntt`: x[i] becomes n^-1 * sum_j x[j] * w^(-i*j). Same requirements.
void intt(std::span<BFieldElement> x);
void intt(std::span<XFieldElement> x);

// out[k] = in[k] * factor^k for k < n: the coefficients of p(factor X) for those of p, which
// `ntt` turns into p's values on the coset factor * <w>. `in` is `out` or does not overlap it.
// REQUIRES: in.size() == out.size(); otherwise throws Panic "scaling needs as many outputs as
// inputs".
void scale_by_powers(std::span<const BFieldElement> in, BFieldElement factor,
                     std::span<BFieldElement> out);
void scale_by_powers(std::span<const XFieldElement> in, BFieldElement factor,
                     std::span<XFieldElement> out);

// Bit-reverses x through the cached swap table of its length, then runs one decimation-in-time
// butterfly stage per stage list of `twiddles`. Checks only that the table fits the length
// (at most log2(n) stages, stage f holding at least 2^f factors), else throws Panic
// "twiddle table does not fit the slice length".
void ntt_unchecked(std::span<BFieldElement> x, const TwiddleTable& twiddles);
void ntt_unchecked(std::span<XFieldElement> x, const TwiddleTable& twiddles);

// The bit-reversal swap table of n = 2^k: entry i is rev_k(i) when i < rev_k(i), else 0.
// Throws Panic "slice should be no longer than u32::MAX" above 2^32 - 1.
[[nodiscard]] std::vector<uint32_t> swap_indices(std::size_t n);

// The twiddle table of n (a power of two, or 0) for the root r.
[[nodiscard]] TwiddleTable twiddle_factors(uint32_t n, BFieldElement root);

}  // namespace lumera::math
