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

// Whether this CPU runs permute_avx512 (AVX-512 F, DQ, VL, BW, IFMA and VBMI, and BMI2).
[[nodiscard]] bool has_avx512();
// As permute_scalar, with AVX-512. REQUIRES: has_avx512().
void permute_avx512(uint64_t* state);
// The same on field elements in place, read and written as whole vectors: a state copied in
// smaller pieces just before would stall the loads.
void permute_avx512(std::array<math::BFieldElement, 16>& state);
// The products a[i] b[i] mod p of permute_avx512's seventh power on eight lanes, for any
// words below 2^64; each result is below 2^64. REQUIRES: has_avx512().
void mul_avx512(const uint64_t* a, const uint64_t* b, uint64_t* out);
// The canonical word (a[i] + 2^32 b[i]) mod p of permute_avx512's MDS output on eight lanes,
// given 2 a[i] and 2 b[i]. REQUIRES: a[i], b[i] < 2^53; has_avx512().
void mds_output_avx512(const uint64_t* twice_a, const uint64_t* twice_b, uint64_t* out);
// The same product as permute_avx512 takes it for words 4..7 on the scalar units.
[[nodiscard]] uint64_t mul_scalar_avx512(uint64_t a, uint64_t b);
// The seventh power of permute_avx512 on eight words, each any representative below 2^64;
// each result is below 2^64 and congruent to the stored word of x^7. REQUIRES: has_avx512().
void power_7_avx512(uint64_t* words);

// The fastest variant this CPU runs, chosen once.
void permute(std::array<math::BFieldElement, 16>& state);

}  // namespace lumera::tip5::internal
