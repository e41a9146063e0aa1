// The Tip5 permutation on raw stored (Montgomery) words. Used by Tip5 and by the tests and
// benchmarks that compare its variants. Pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lumera/math/b_field_element.h"

namespace lumera::tip5::internal {

// The S-box of words 0..3: every byte of the stored word through TIP5_LOOKUP.
[[nodiscard]] uint64_t split_and_lookup(uint64_t stored);

// Round `round` (0..4) on sixteen stored words, in place.
void round_scalar(uint64_t* state, std::size_t round);
// The five rounds on sixteen stored words, in place.
void permute_scalar(uint64_t* state);

#if defined(__x86_64__)
// The *_avx512 kernels REQUIRE simd::cpu_level() >= simd::Level::kAvx512.

// As permute_scalar, with AVX-512.
void permute_avx512(uint64_t* state);
// The same on field elements in place, read and written as whole vectors: a state copied in
// smaller pieces just before would stall the loads.
void permute_avx512(std::array<math::BFieldElement, 16>& state);
// The products a[i] b[i] mod p of permute_avx512's seventh power on eight lanes, for any
// words below 2^64; each result is below 2^64.
void mul_avx512(const uint64_t* a, const uint64_t* b, uint64_t* out);
// The canonical word (a[i] + 2^32 b[i]) mod p of permute_avx512's MDS output on eight lanes,
// given 2 a[i] and 2 b[i]. REQUIRES: a[i], b[i] < 2^53.
void mds_output_avx512(const uint64_t* twice_a, const uint64_t* twice_b, uint64_t* out);
// The same two steps as the batch kernel takes them (permute_many_avx512 and the rest).
void mul_many_avx512(const uint64_t* a, const uint64_t* b, uint64_t* out);
void mds_output_many_avx512(const uint64_t* twice_a, const uint64_t* twice_b, uint64_t* out);
// The batch kernel's MDS layer and round constants of round `round` (0..4) on eight lanes:
// word i of lane k enters as its halves lo[8i + k] + 2^32 hi[8i + k], words 4..15 with the low
// half raised by 2^33; out[8i + k] is canonical word i of lane k. REQUIRES: words 0..3's halves
// below 2^32, words 4..15's lo below 2^33 + 2^32 and hi below 2^33, as the seventh power's
// unreduced product gives them.
void mds_many_avx512(const uint64_t* lo, const uint64_t* hi, std::size_t round, uint64_t* out);
// The same product as permute_avx512 takes it for words 4..7 on the scalar units.
[[nodiscard]] uint64_t mul_scalar_avx512(uint64_t a, uint64_t b);
// The seventh power of permute_avx512 on eight words, each any representative below 2^64;
// each result is below 2^64 and congruent to the stored word of x^7.
void power_7_avx512(uint64_t* words);

// The *_avx2 kernels REQUIRE simd::cpu_level() >= simd::Level::kAvx2.

// As permute_scalar, with AVX2.
void permute_avx2(uint64_t* state);
void permute_avx2(std::array<math::BFieldElement, 16>& state);
// split_and_lookup of four words, as both AVX2 kernels take it.
void split_and_lookup_avx2(const uint64_t* in, uint64_t* out);
// Steps of the one-state AVX2 kernel: its products and squares on four lanes and its scalar
// product, for any words below 2^64, each result below 2^64; the seventh power of four words
// as the halves lo[i] = L + 2^33 < 3 2^32 and hi[i] = H < 2^34 with x[i]^7 = L + 2^32 H mod p;
// and the MDS layer and round constants of round `round` (0..4) on words 0..3 and 8..15 of
// `words` (any below 2^64) and words 4..7 given as such halves, writing sixteen canonical words.
void mul_one_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out);
void square_one_avx2(const uint64_t* a, uint64_t* out);
[[nodiscard]] uint64_t mul_scalar_avx2(uint64_t a, uint64_t b);
void power_7_halves_avx2(const uint64_t* x, uint64_t* lo, uint64_t* hi);
void mds_one_avx2(const uint64_t* words, const uint64_t* lo, const uint64_t* hi, std::size_t round,
                  uint64_t* out);
// The steps of the batch kernel (permute_many_avx2 and the rest) on four lanes: the products
// a[i] b[i] and squares a[i]^2 mod p for any words below 2^64, each result below 2^64; the
// canonical word (a[i] + 2^32 b[i]) mod p of the MDS output, for a[i], b[i] < 2^53 (the
// partial output, below 2^64, of words 4..15 made canonical as the kernel's last step does),
// and its MDS layer
// and round constants as mds_many_avx512 takes them on eight lanes, word i of lane k as
// lo[4i + k] + 2^32 hi[4i + k].
void mul_many_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out);
void square_many_avx2(const uint64_t* a, uint64_t* out);
void mds_output_many_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out);
void mds_output_partial_many_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out);
void mds_many_avx2(const uint64_t* lo, const uint64_t* hi, std::size_t round, uint64_t* out);
#endif  // defined(__x86_64__)

// The variant of simd::level().
void permute(std::array<math::BFieldElement, 16>& state);

// ---- Many independent states at once ----
//
// Each gives exactly the words of the one-state operation applied to every state in turn. The
// AVX-512 variants permute kBatchLanes states side by side and the AVX2 variants
// kBatchLanesAvx2, a last partial batch included; the portable variants run permute_scalar on
// one state after another. Inputs and outputs must not overlap.

inline constexpr std::size_t kBatchLanes = 8;      // AVX-512
inline constexpr std::size_t kBatchLanesAvx2 = 4;  // AVX2

// Permutes the `count` states of sixteen stored words at words + i * stride, stride >= 16.
void permute_many_portable(uint64_t* words, std::size_t count, std::size_t stride);
// parents[5i .. 5i + 5) = hash_pair of children[10i .. 10i + 10), i < count.
void hash_pairs_portable(const uint64_t* children, std::size_t count, uint64_t* parents);
// digests[5i .. 5i + 5) = hash_varlen of the row_len words at elements + i * row_stride.
void hash_rows_portable(const uint64_t* elements, std::size_t count, std::size_t row_len,
                        std::size_t row_stride, uint64_t* digests);
#if defined(__x86_64__)
void permute_many_avx512(uint64_t* words, std::size_t count, std::size_t stride);
void permute_many_avx2(uint64_t* words, std::size_t count, std::size_t stride);
void hash_pairs_avx512(const uint64_t* children, std::size_t count, uint64_t* parents);
void hash_pairs_avx2(const uint64_t* children, std::size_t count, uint64_t* parents);
void hash_rows_avx512(const uint64_t* elements, std::size_t count, std::size_t row_len,
                      std::size_t row_stride, uint64_t* digests);
void hash_rows_avx2(const uint64_t* elements, std::size_t count, std::size_t row_len,
                    std::size_t row_stride, uint64_t* digests);
#endif  // defined(__x86_64__)

// The variants of simd::level().
void permute_many(uint64_t* words, std::size_t count, std::size_t stride);
void hash_pairs(const uint64_t* children, std::size_t count, uint64_t* parents);
void hash_rows(const uint64_t* elements, std::size_t count, std::size_t row_len,
               std::size_t row_stride, uint64_t* digests);

}  // namespace lumera::tip5::internal
