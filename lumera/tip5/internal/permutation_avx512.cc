// The Tip5 permutation with AVX-512 (F, DQ, VL, BW, IFMA, VBMI) and BMI2: the state in two
// vectors of eight stored words, words 4..7 of the seventh power on the scalar units.
// Compiled for those extensions only in this file; callers check the SIMD level first. Gives
// exactly the words of permute_scalar.
#if defined(__x86_64__)

#include <immintrin.h>

// GCC 12 warns about the undefined-vector idiom inside its own AVX-512 intrinsic headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/internal/permutation.h"
#include "lumera/tip5/tip5_constants.h"

#define LUMERA_AVX512_FN \
  __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx512ifma,avx512vbmi,bmi2")))
#define LUMERA_AVX512 LUMERA_AVX512_FN __attribute__((always_inline)) inline

namespace lumera::tip5::internal {
namespace {

using u64 = uint64_t;
using V = __m512i;

constexpr u64 kP = math::BFieldElement::kP;
constexpr u64 kEps = 0xFFFF'FFFF;  // 2^64 mod p, also the low-half mask
constexpr u64 kMask52 = (1ull << 52) - 1;
constexpr u64 kBias = 1ull << 51;
constexpr u64 kOffset = 1ull << 33;  // on L of words 4..15 into the MDS layer

// Bit 63 of carry(x + y) given s = x + y.
constexpr int kCarry = 0xD4;  // (x & y) | ((x | y) & ~s)
// m ? a : b for an all-ones or all-zeros mask m.
constexpr int kSelect = 0xCA;

LUMERA_AVX512 V set1(u64 x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
LUMERA_AVX512 V add(V a, V b) { return _mm512_add_epi64(a, b); }
LUMERA_AVX512 V sub(V a, V b) { return _mm512_sub_epi64(a, b); }
LUMERA_AVX512 V mul32(V a, V b) { return _mm512_mul_epu32(a, b); }
LUMERA_AVX512 V band(V a, V b) { return _mm512_and_si512(a, b); }
template <int N>
LUMERA_AVX512 V srli(V a) {
  return _mm512_srli_epi64(a, N);
}
template <int N>
LUMERA_AVX512 V slli(V a) {
  return _mm512_slli_epi64(a, N);
}
template <int N>
LUMERA_AVX512 V srai(V a) {
  return _mm512_srai_epi64(a, N);
}
template <int Imm>
LUMERA_AVX512 V ternlog(V a, V b, V c) {
  return _mm512_ternarylogic_epi64(a, b, c, Imm);
}

// ---- The S-box of words 8..15, lane by lane. ----
//
// The seventh power needs no Montgomery reductions: 2^192 = 1 mod p, so for a stored word
// m = x 2^64 the plain power m^7 = x^7 2^448 = x^7 2^64 mod p is the stored word of x^7.
// Intermediate words are any representative below 2^64.

// x mod p for x below 2^64 < 2p: x - p wraps above x exactly when x < p.
LUMERA_AVX512 V canonical(V x) { return _mm512_min_epu64(x, sub(x, set1(kP))); }

// hi 2^64 + lo mod p, below 2^64: 2^64 = 2^32 - 1 and 2^96 = -1 mod p. Built for latency:
// the borrow is ruled out off the path and the one carry is settled by a select, as mask
// compares are slow to read.
LUMERA_AVX512 V reduce128(V lo, V hi) {
  const V eps = set1(kEps);
  // Below 2^32 - 1, lo + p stays below 2^64 and is above 2^32 > hh: t0 cannot borrow.
  const V lo_up = _mm512_mask_add_epi64(lo, _mm512_cmplt_epu64_mask(lo, eps), lo, set1(kP));
  const V t0 = sub(lo_up, srli<32>(hi));
  const V t1 = mul32(hi, eps);  // (hi mod 2^32)(2^32 - 1) <= 2^64 - 2^33 + 1
  const V r = add(t0, t1);
  // After a carry r < t1: adding 2^32 - 1 cannot carry again.
  const V carry = srai<63>(ternlog<kCarry>(t0, t1, r));
  return ternlog<kSelect>(carry, add(r, eps), r);
}

// The 128-bit product lo + hi 2^64 of a and b.
struct Wide {
  V lo, hi;
};

// a b, given the high halves ah and bh of a and b in their low 32 bits. For a square the two
// middle products are the same instruction.
LUMERA_AVX512 Wide mul_wide(V a, V ah, V b, V bh) {
  const V eps = set1(kEps);
  const V lo = _mm512_mullo_epi64(a, b);
  const V ll = mul32(a, b);
  const V lh = mul32(bh, a);
  const V hl = mul32(ah, b);
  const V hh = mul32(ah, bh);
  const V t = add(hl, srli<32>(ll));
  const V u = add(lh, band(t, eps));
  return {lo, add(hh, add(srli<32>(t), srli<32>(u)))};
}

LUMERA_AVX512 V mul(V a, V ah, V b, V bh) {
  const Wide w = mul_wide(a, ah, b, bh);
  return reduce128(w.lo, w.hi);
}

LUMERA_AVX512 V square(V a, V ah) { return mul(a, ah, a, ah); }

// x^7 = (x^2)^2 x^3: three multiplications deep. The last product stays unreduced: the MDS
// layer takes it in halves.
LUMERA_AVX512 Wide power_7_wide(V x) {
  const V xh = srli<32>(x);
  const V x2 = square(x, xh);
  const V x2h = srli<32>(x2);
  const V x3 = mul(x2, x2h, x, xh);
  const V x4 = square(x2, x2h);
  return mul_wide(x3, srli<32>(x3), x4, srli<32>(x4));
}

LUMERA_AVX512 V power_7(V x) {
  const Wide w = power_7_wide(x);
  return reduce128(w.lo, w.hi);
}

// ---- The S-box of words 4..7, on the scalar units, which the vector code leaves idle. ----
//
// The same plain products as the vector lanes.

using u128 = unsigned __int128;

// x mod p, below 2^64, for any x below 2^128; branch-free, as mispredicted carries are dear.
LUMERA_AVX512 u64 reduce128_scalar(u128 x) {
  const u64 lo = static_cast<u64>(x), hi = static_cast<u64>(x >> 64);
  u64 t0, r;
  // A borrow added 2^64 = 2^32 - 1 mod p and left t0 above 2^64 - 2^32: take it back.
  const bool borrow = __builtin_sub_overflow(lo, hi >> 32, &t0);
  t0 -= kEps & (0 - static_cast<u64>(borrow));
  const u64 t1 = (hi & kEps) * kEps;
  // After a carry r < t1 <= 2^64 - 2^33 + 1.
  const bool carry = __builtin_add_overflow(t0, t1, &r);
  return r + (kEps & (0 - static_cast<u64>(carry)));
}

// The seventh power of four stored words, with the last product left in the halves L + 2^33
// and H that the MDS layer takes.
LUMERA_AVX512 void power_7_scalar(const u64 (&w)[4], u64 (&lo_half)[4], u64 (&hi_half)[4]) {
  u64 x2[4], x3[4], x4[4];
  for (int i = 0; i < 4; ++i) x2[i] = reduce128_scalar(u128{w[i]} * w[i]);
  for (int i = 0; i < 4; ++i) {
    x3[i] = reduce128_scalar(u128{x2[i]} * w[i]);
    x4[i] = reduce128_scalar(u128{x2[i]} * x2[i]);
  }
  for (int i = 0; i < 4; ++i) {
    const u128 x7 = u128{x3[i]} * x4[i];
    const u64 lo = static_cast<u64>(x7), hi = static_cast<u64>(x7 >> 64);
    lo_half[i] = (lo & kEps) + kOffset - ((hi & kEps) + (hi >> 32));
    hi_half[i] = (lo >> 32) + (hi & kEps);
  }
}

// ---- The S-box of words 0..3: every byte through TIP5_LOOKUP. ----

struct Lookup {
  V table[4];
};

LUMERA_AVX512 Lookup load_lookup() {
  Lookup t;
  for (int i = 0; i < 4; ++i) t.table[i] = _mm512_loadu_si512(TIP5_LOOKUP.data() + 64 * i);
  return t;
}

// Two 128-entry lookups chosen by the byte's top bit.
LUMERA_AVX512 V split_and_lookup(V x, const Lookup& t) {
  const V low = _mm512_permutex2var_epi8(t.table[0], x, t.table[1]);
  const V high = _mm512_permutex2var_epi8(t.table[2], x, t.table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// ---- The MDS layer. ----
//
// The layer is the cyclic convolution of the state with c = TIP5_MDS_COLUMN. By
// x^16 - 1 = (x^8 - 1)(x^8 + 1) it splits into a cyclic product U of u = s[0..8] + s[8..16]
// with cu = c[0..8] + c[8..16] and a negacyclic product V of v = s[0..8] - s[8..16] with
// cv = c[0..8] - c[8..16]; the first output half is (U + V) / 2, the second (U - V) / 2.
// Both products are 8 x 8 matrices applied with 52-bit multiply-adds to the words in halves
// L + 2^32 H. Words 0..3 come as their 32-bit halves. Words 4..15 come as the last product
// lo + hi 2^64 of their seventh power, unreduced: with lo = l0 + l1 2^32, hi = h0 + h1 2^32,
// 2^64 = 2^32 - 1 and 2^96 = -1 mod p, it is (l0 - h0 - h1) + 2^32 (l1 + h0). L is raised by
// 2^33 to stay positive, below 2^33.6, and H < 2^33; the round constants take back the image
// of those offsets. Bounds: u < 2^34.6 and the entries of cu are below 2^16.9 and sum to less
// than 2^19.01, so every product is exact and U < 2^53.6 in the 64-bit sums. V is needed only
// modulo 2^52: its inputs and negative entries are taken modulo 2^52, and as |v| < 2^33.6 and
// the entries of cv sum to less than 2^16.7 in size, |V| < 2^51 is recovered as
// (sum + 2^51 mod 2^52) - 2^51. The round constants enter as the starting sums, their halves
// in the shapes of U and V; the starting sums of U carry the -2^51 and those of V the +2^51.

struct MdsColumns {
  alignas(64) std::array<std::array<u64, 8>, 8> cyclic;      // column j: cu[(i - j) mod 8]
  alignas(64) std::array<std::array<u64, 8>, 8> negacyclic;  // column j of V's matrix, mod 2^52
};

constexpr MdsColumns kMds = [] {
  MdsColumns t{};
  int64_t cu[8], cv[8];
  for (std::size_t k = 0; k < 8; ++k) {
    cu[k] = static_cast<int64_t>(TIP5_MDS_COLUMN[k] + TIP5_MDS_COLUMN[k + 8]);
    cv[k] = static_cast<int64_t>(TIP5_MDS_COLUMN[k]) - static_cast<int64_t>(TIP5_MDS_COLUMN[k + 8]);
  }
  for (std::size_t j = 0; j < 8; ++j) {
    for (std::size_t i = 0; i < 8; ++i) {
      t.cyclic[j][i] = static_cast<u64>(cu[(i + 8 - j) % 8]);
      // x^8 = -1: the terms that wrap around change sign.
      t.negacyclic[j][i] = static_cast<u64>(i >= j ? cv[i - j] : -cv[i + 8 - j]) & kMask52;
    }
  }
  return t;
}();

struct RoundStart {
  alignas(64) std::array<u64, 8> u_lo, u_hi, v_lo, v_hi;
};

// Round constant k less the image of the offsets 2^33 on words 4..15: 2^33 times a sum of
// twelve entries of the column, below p.
// c - x mod p for c, x below p.
constexpr u64 sub_mod_p(u64 c, u64 x) { return c >= x ? c - x : c + (kP - x); }

constexpr u64 offset_constant(std::size_t k) {
  const std::size_t i = k % 16;
  u64 image = 0;
  for (std::size_t j = 4; j < 16; ++j) image += kOffset * TIP5_MDS_COLUMN[(i + 16 - j) % 16];
  return sub_mod_p(TIP5_ROUND_CONSTANTS[k].raw(), image);
}

// The starting sums of every round: U's with `u_bias` added (modulo 2^64), V's with +2^51, and
// `first_half_excess` taken from the constants of words 0..7.
constexpr std::array<RoundStart, 5> round_starts(u64 u_bias, u64 first_half_excess) {
  std::array<RoundStart, 5> starts{};
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t i = 0; i < 8; ++i) {
      const u64 a = sub_mod_p(offset_constant(16 * r + i), first_half_excess);
      const u64 b = offset_constant(16 * r + i + 8);
      starts[r].u_lo[i] = (a & kEps) + (b & kEps) + u_bias;
      starts[r].u_hi[i] = (a >> 32) + (b >> 32) + u_bias;
      starts[r].v_lo[i] = ((a & kEps) - (b & kEps) + kBias) & kMask52;
      starts[r].v_hi[i] = ((a >> 32) - (b >> 32) + kBias) & kMask52;
    }
  }
  return starts;
}

constexpr std::array<RoundStart, 5> kRoundStarts = round_starts(0 - kBias, 0);

// (A / 2 + 2^32 B / 2) mod p, canonical, for even A, B with A / 2, B / 2 < 2^53. With
// B / 2 = h1 2^32 + h0 the value is A / 2 + h0 2^32 + h1 2^64, and 2^64 = 2^32 - 1 mod p.
LUMERA_AVX512 V reduce_halves(V a, V b) {
  const V eps = set1(kEps);
  const V s = add(srli<1>(a), mul32(srli<33>(b), eps));  // < 2^54
  const V x = slli<31>(b);                               // h0 2^32
  const V r = add(s, x);
  // After a carry r < s < 2^54, so r + 2^32 - 1 is canonical.
  const V carry = srai<63>(ternlog<kCarry>(s, x, r));
  return ternlog<kSelect>(carry, add(r, eps), canonical(r));
}

// vpmadd52luq with the word broadcast from memory inside the instruction; compilers emit a
// separate broadcast, which costs a shuffle per product.
LUMERA_AVX512 V madd52lo_broadcast(V acc, V column, const u64& word) {
  asm("vpmadd52luq %2%{1to8%}, %1, %0" : "+v"(acc) : "v"(column), "m"(word));
  return acc;
}

// The MDS layer followed by the round constants.
// The MDS layer followed by the round constants: words 0..7 as their halves L and H, words
// 8..15 as their unreduced last products. Writes the canonical state.
LUMERA_AVX512 void mds_and_constants(V lo0, V hi0, Wide w1, V& s0, V& s1, std::size_t round) {
  const V eps = set1(kEps);
  const V lo1 = sub(add(band(w1.lo, eps), set1(kOffset)), add(band(w1.hi, eps), srli<32>(w1.hi)));
  const V hi1 = add(srli<32>(w1.lo), band(w1.hi, eps));
  alignas(64) u64 uv[4][8];
  _mm512_store_si512(uv[0], add(lo0, lo1));
  _mm512_store_si512(uv[1], add(hi0, hi1));
  _mm512_store_si512(uv[2], sub(lo0, lo1));
  _mm512_store_si512(uv[3], sub(hi0, hi1));

  const RoundStart& start = kRoundStarts[round];
  V acc[4][2];
  acc[0][0] = _mm512_load_si512(start.u_lo.data());
  acc[1][0] = _mm512_load_si512(start.u_hi.data());
  acc[2][0] = _mm512_load_si512(start.v_lo.data());
  acc[3][0] = _mm512_load_si512(start.v_hi.data());
  for (int r = 0; r < 4; ++r) acc[r][1] = _mm512_setzero_si512();
  for (std::size_t j = 0; j < 8; ++j) {
    const V cu = _mm512_load_si512(kMds.cyclic[j].data());
    const V cv = _mm512_load_si512(kMds.negacyclic[j].data());
    acc[0][j % 2] = madd52lo_broadcast(acc[0][j % 2], cu, uv[0][j]);
    acc[1][j % 2] = madd52lo_broadcast(acc[1][j % 2], cu, uv[1][j]);
    acc[2][j % 2] = madd52lo_broadcast(acc[2][j % 2], cv, uv[2][j]);
    acc[3][j % 2] = madd52lo_broadcast(acc[3][j % 2], cv, uv[3][j]);
  }
  const V mask52 = set1(kMask52), two52 = set1(1ull << 52);
  const V u_lo = add(acc[0][0], acc[0][1]);  // U - 2^51
  const V u_hi = add(acc[1][0], acc[1][1]);
  const V v_lo = band(add(acc[2][0], acc[2][1]), mask52);  // V + 2^51
  const V v_hi = band(add(acc[3][0], acc[3][1]), mask52);
  s0 = reduce_halves(add(u_lo, v_lo), add(u_hi, v_hi));
  s1 = reduce_halves(add(sub(u_lo, v_lo), two52), add(sub(u_hi, v_hi), two52));
}

// Four scalar words into a half vector, through registers: a load just after their stores
// would wait for them.
LUMERA_AVX512 __m256i quad(const u64 (&w)[4]) {
  return _mm256_set_epi64x(static_cast<long long>(w[3]), static_cast<long long>(w[2]),
                           static_cast<long long>(w[1]), static_cast<long long>(w[0]));
}

LUMERA_AVX512 void round(V& s0, V& s1, const Lookup& lookup, std::size_t r) {
  // Words 0..3 take the byte lookup, words 4..15 the seventh power: words 4..7 on the
  // scalar units while the vector units do words 8..15.
  const __m256i upper = _mm512_extracti64x4_epi64(s0, 1);
  u64 w[4] = {static_cast<u64>(_mm256_extract_epi64(upper, 0)),
              static_cast<u64>(_mm256_extract_epi64(upper, 1)),
              static_cast<u64>(_mm256_extract_epi64(upper, 2)),
              static_cast<u64>(_mm256_extract_epi64(upper, 3))};
  const Wide w1 = power_7_wide(s1);
  u64 lo_half[4], hi_half[4];
  power_7_scalar(w, lo_half, hi_half);
  const V looked_up = split_and_lookup(s0, lookup);
  const V lo0 = _mm512_inserti64x4(band(looked_up, set1(kEps)), quad(lo_half), 1);
  const V hi0 = _mm512_inserti64x4(srli<32>(looked_up), quad(hi_half), 1);
  mds_and_constants(lo0, hi0, w1, s0, s1, r);
}

// The permutation on sixteen stored words at `state`; the intrinsics' loads and stores may
// alias any type.
LUMERA_AVX512 void permute_words(void* state) {
  const Lookup lookup = load_lookup();
  V s0 = _mm512_loadu_si512(state);
  V s1 = _mm512_loadu_si512(static_cast<char*>(state) + 64);
  for (std::size_t r = 0; r < 5; ++r) round(s0, s1, lookup, r);
  _mm512_storeu_si512(state, s0);
  _mm512_storeu_si512(static_cast<char*>(state) + 64, s1);
}

// ---- Eight independent states at once. ----
//
// Vector i holds word i of eight states, so the steps above work lane by lane; only the MDS
// layer differs: its constants are broadcast and the state words are the columns. The batch
// kernel is bound by the number of its vector instructions, not by latency, so it takes the
// steps with the fewest: its products and reductions read their carries from mask compares
// (one instruction, where the single-state kernel spends three on a faster path), the last
// product of the seventh power goes straight into the MDS layer's halves, and words 4..15 stay
// merely below 2^64 between rounds, as the seventh power takes them, canonical after the last.

constexpr std::size_t kLanes = kBatchLanes;
static_assert(kLanes == 8, "one state per 64-bit lane of a vector");

struct Batch {
  V w[16];
};

// As reduce128; lo + p wraps below lo exactly when lo >= 2^32 - 1, so the larger of the two
// is lo raised by p where that stays below 2^64.
LUMERA_AVX512 V reduce128_many(V lo, V hi) {
  const V eps = set1(kEps);
  const V lo_up = _mm512_max_epu64(lo, add(lo, set1(kP)));
  const V t0 = sub(lo_up, srli<32>(hi));
  const V t1 = mul32(hi, eps);
  const V r = add(t0, t1);
  return _mm512_mask_add_epi64(r, _mm512_cmplt_epu64_mask(r, t1), r, eps);
}

// The 128-bit products with fewer instructions than mul_wide and more compares, which the
// batch kernel can afford: the middle sum of a b = ll + 2^32 (lh + hl) + 2^64 hh in the products
// of halves may carry, its carry read from a compare. The carry is worth 2^96.
LUMERA_AVX512 V middle_sum(V ll, V lh, V hl) { return add(add(hl, srli<32>(ll)), lh); }

LUMERA_AVX512 Wide mul_wide_many(V a, V ah, V b, V bh) {
  const V ll = mul32(a, b), lh = mul32(bh, a), hl = mul32(ah, b);
  const V s = middle_sum(ll, lh, hl);
  const V hi = add(mul32(ah, bh), srli<32>(s));
  return {_mm512_mullo_epi64(a, b),
          _mm512_mask_add_epi64(hi, _mm512_cmplt_epu64_mask(s, lh), hi, set1(1ull << 32))};
}

// a^2 = ll + 2^33 lh + 2^64 hh: the low word is ll + 2^33 lh mod 2^64, its carry read from a
// compare.
LUMERA_AVX512 Wide square_wide_many(V a, V ah) {
  const V ll = mul32(a, a), lh = mul32(ah, a);
  const V lo = _mm512_mullo_epi64(a, a);
  const V hi = add(mul32(ah, ah), srli<31>(lh));
  return {lo, _mm512_mask_add_epi64(hi, _mm512_cmplt_epu64_mask(lo, ll), hi, set1(1))};
}

LUMERA_AVX512 V mul_many(V a, V ah, V b, V bh) {
  const Wide w = mul_wide_many(a, ah, b, bh);
  return reduce128_many(w.lo, w.hi);
}

LUMERA_AVX512 V square_many(V a, V ah) {
  const Wide w = square_wide_many(a, ah);
  return reduce128_many(w.lo, w.hi);
}

// As reduce_halves, for A / 2 + (B / 2^33)(2^32 - 1) below 2^55; the result is canonical or,
// without kCanonical, only below 2^64.
template <bool kCanonical>
LUMERA_AVX512 V reduce_halves_many(V a, V b) {
  const V s = add(srli<1>(a), mul32(srli<33>(b), set1(kEps)));  // < 2^55
  const V x = slli<31>(b);                                      // h0 2^32
  const V r = add(s, x);
  // After a carry r < s, so r + 2^32 - 1 is canonical.
  const V base = kCanonical ? canonical(r) : r;
  return _mm512_mask_add_epi64(base, _mm512_cmplt_epu64_mask(r, x), r, set1(kEps));
}

// (a & b) | c.
constexpr int kOrMasked = 0xEA;

// The seventh powers of words 4..15 in groups, each step taken for the whole group at once:
// the chains are long, and interleaved they keep the vector units busy. Writes the halves
// L + 2^33 and H of the last product lo + 2^64 hi as mds_and_constants makes them; lo is
// (ll mod 2^32) + 2^32 (s mod 2^32) with the middle sum s, so it is never formed.
constexpr std::size_t kPowerGroup = 6;

LUMERA_AVX512 void power_7_halves_group(const V* x, V* lo, V* hi) {
  const V eps = set1(kEps), offset = set1(kOffset);
  V xh[kPowerGroup], x2[kPowerGroup], x2h[kPowerGroup], x3[kPowerGroup], x4[kPowerGroup];
  for (std::size_t k = 0; k < kPowerGroup; ++k) xh[k] = srli<32>(x[k]);
  for (std::size_t k = 0; k < kPowerGroup; ++k) x2[k] = square_many(x[k], xh[k]);
  for (std::size_t k = 0; k < kPowerGroup; ++k) x2h[k] = srli<32>(x2[k]);
  for (std::size_t k = 0; k < kPowerGroup; ++k) x3[k] = mul_many(x2[k], x2h[k], x[k], xh[k]);
  for (std::size_t k = 0; k < kPowerGroup; ++k) x4[k] = square_many(x2[k], x2h[k]);
  for (std::size_t k = 0; k < kPowerGroup; ++k) {
    const V a = x3[k], ah = srli<32>(a), b = x4[k], bh = srli<32>(b);
    const V ll = mul32(a, b), lh = mul32(bh, a);
    const V s = middle_sum(ll, lh, mul32(ah, b));
    // The middle sum's carry, 2^96 = -1 mod p, is taken from L.
    const V high = add(mul32(ah, bh), srli<32>(s));
    const V h0 = band(high, eps);
    const V l = sub(ternlog<kOrMasked>(ll, eps, offset), add(h0, srli<32>(high)));
    lo[k] = _mm512_mask_sub_epi64(l, _mm512_cmplt_epu64_mask(s, lh), l, set1(1));
    hi[k] = add(band(s, eps), h0);
  }
}

// The MDS products with the entries in registers: the broadcast inside vpmadd52luq costs
// about as much as the product, and the matrices hold only eight distinct entries each. Each
// entry is stored broadcast and loaded as a whole vector, through a pointer the compiler
// cannot see through: it would build the known values from immediates in general registers,
// two instructions each.
using Broadcast = std::array<u64, 8>;

constexpr Broadcast broadcast(u64 x) {
  Broadcast b{};
  b.fill(x);
  return b;
}

struct MdsEntries {
  alignas(64) std::array<Broadcast, 8> cyclic;      // cu
  alignas(64) std::array<Broadcast, 8> negacyclic;  // cv modulo 2^52
  alignas(64) std::array<Broadcast, 8> negated;     // -cv modulo 2^52
};

constexpr MdsEntries kMdsEntries = [] {
  MdsEntries t{};
  for (std::size_t k = 0; k < 8; ++k) {
    t.cyclic[k] = broadcast(TIP5_MDS_COLUMN[k] + TIP5_MDS_COLUMN[k + 8]);
    // Both wrap below zero as u64 where negative.
    t.negacyclic[k] = broadcast((TIP5_MDS_COLUMN[k] - TIP5_MDS_COLUMN[k + 8]) & kMask52);
    t.negated[k] = broadcast((TIP5_MDS_COLUMN[k + 8] - TIP5_MDS_COLUMN[k]) & kMask52);
  }
  return t;
}();

LUMERA_AVX512 V load(const Broadcast& b) { return _mm512_load_si512(b.data()); }

// The same object, unknown to the optimiser.
template <typename T>
LUMERA_AVX512 const T& opaque(const T& x) {
  const T* p = &x;
  asm("" : "+r"(p));
  return *p;
}

// The batch layer's starting sums: those of U carry +2^51 like those of V, so that U - V needs
// no correction; U + V then carries 2^52 in both halves, 2^51 + 2^83 = 2^52 - 2^19 mod p on
// words 0..7, which their constants take back.
constexpr u64 kFirstHalfExcess = (1ull << 52) - (1ull << 19);

constexpr std::array<RoundStart, 5> kBatchRoundStarts = round_starts(kBias, kFirstHalfExcess);

LUMERA_AVX512 V madd52lo(V acc, V a, V b) { return _mm512_madd52lo_epu64(acc, a, b); }

// out[i] = start[i] + sum over j of cu[(i - j) mod 8] (half[j] + half[j + 8]).
LUMERA_AVX512 void mds_cyclic(const V (&half)[16], const V (&cu)[8],
                              const std::array<u64, 8>& start, V (&out)[8]) {
  for (std::size_t i = 0; i < 8; ++i) out[i] = set1(start[i]);
  for (std::size_t j = 0; j < 8; ++j) {
    const V x = add(half[j], half[j + 8]);
    for (std::size_t i = 0; i < 8; ++i) out[i] = madd52lo(out[i], x, cu[(i + 8 - j) % 8]);
  }
}

// out[i] = start[i] + sum over j of cv[i - j] x[j] modulo x^8 + 1 and 2^52, with
// x = half[0..8] - half[8..16]: the terms that wrap around take the negated entries ncv.
LUMERA_AVX512 void mds_negacyclic(const V (&half)[16], const V (&cv)[8], const V (&ncv)[8],
                                  const std::array<u64, 8>& start, V (&out)[8]) {
  for (std::size_t i = 0; i < 8; ++i) out[i] = set1(start[i]);
  for (std::size_t j = 0; j < 8; ++j) {
    const V x = sub(half[j], half[j + 8]);
    for (std::size_t i = 0; i < 8; ++i) {
      out[i] = madd52lo(out[i], x, i >= j ? cv[i - j] : ncv[i + 8 - j]);
    }
  }
}

// The MDS layer and the round constants of round r on the halves L and H of the words (words
// 0..3 plain, words 4..15 with L raised by 2^33), as mds_and_constants; writes words 0..3
// canonical and words 4..15 below 2^64.
LUMERA_AVX512 void mds_and_constants_batch(const V (&lo)[16], const V (&hi)[16], std::size_t r,
                                           V (&out)[16]) {
  const RoundStart& start = kBatchRoundStarts[r];
  const MdsEntries& mds = opaque(kMdsEntries);
  V u_lo[8], u_hi[8], v_lo[8], v_hi[8], entries[8], negated[8];
  for (std::size_t k = 0; k < 8; ++k) entries[k] = load(mds.cyclic[k]);
  mds_cyclic(lo, entries, start.u_lo, u_lo);
  mds_cyclic(hi, entries, start.u_hi, u_hi);
  for (std::size_t k = 0; k < 8; ++k) {
    entries[k] = load(mds.negacyclic[k]);
    negated[k] = load(mds.negated[k]);
  }
  mds_negacyclic(lo, entries, negated, start.v_lo, v_lo);
  mds_negacyclic(hi, entries, negated, start.v_hi, v_hi);
  const V mask52 = set1(kMask52);
  V vl[8], vh[8];
  for (std::size_t i = 0; i < 8; ++i) {
    vl[i] = band(v_lo[i], mask52);  // V + 2^51
    vh[i] = band(v_hi[i], mask52);
    out[i + 8] = reduce_halves_many<false>(sub(u_lo[i], vl[i]), sub(u_hi[i], vh[i]));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = reduce_halves_many<true>(add(u_lo[i], vl[i]), add(u_hi[i], vh[i]));
  }
  for (std::size_t i = 4; i < 8; ++i) {
    out[i] = reduce_halves_many<false>(add(u_lo[i], vl[i]), add(u_hi[i], vh[i]));
  }
}

// The halves L + 2^33 and H (see mds_and_constants) of the seventh power of a known word.
struct KnownPower {
  V lo, hi;
};

// The plain seventh power of a stored word, canonical: the stored word of its value's power.
constexpr u64 power_7_canonical(u64 w) {
  const auto mul = [](u64 a, u64 b) { return static_cast<u64>(u128{a} * b % kP); };
  const u64 w2 = mul(w, w);
  return mul(mul(w2, w), mul(w2, w2));
}

LUMERA_AVX512 KnownPower known_power(u64 w) {
  const u64 x = power_7_canonical(w);
  return {set1((x & kEps) + kOffset), set1(x >> 32)};
}

// Words 10..15 take the seventh power `upper` where given, as words whose value is known.
LUMERA_AVX512 void round_batch(Batch& s, const Lookup& lookup, std::size_t r,
                               const KnownPower* upper) {
  const V eps = set1(kEps);
  V lo[16], hi[16];
  for (std::size_t i = 0; i < 4; ++i) {
    const V x = split_and_lookup(s.w[i], lookup);
    lo[i] = band(x, eps);
    hi[i] = srli<32>(x);
  }
  // Both groups written out: the second group's chains start while the first group's end.
  static_assert(4 + kPowerGroup == 10, "words 10..15 are the second group");
  power_7_halves_group(&s.w[4], &lo[4], &hi[4]);
  if (upper == nullptr) {
    power_7_halves_group(&s.w[10], &lo[10], &hi[10]);
  } else {
    for (std::size_t i = 10; i < 16; ++i) {
      lo[i] = upper->lo;
      hi[i] = upper->hi;
    }
  }
  mds_and_constants_batch(lo, hi, r, s.w);
}

// The permutation; words 10..15 of the state entering it are the same known word where
// `upper` is its seventh power, so that the first round need not take it.
LUMERA_AVX512 void permute_batch(Batch& s, const Lookup& lookup,
                                 const KnownPower* upper = nullptr) {
  for (std::size_t r = 0; r < 5; ++r) round_batch(s, lookup, r, r == 0 ? upper : nullptr);
  for (std::size_t i = 4; i < 16; ++i) s.w[i] = canonical(s.w[i]);
}

// The 8 x 8 transpose of eight vectors: word i of out[k] is word k of in[i].
LUMERA_AVX512 void transpose(const V (&in)[8], V (&out)[8]) {
  V t[8], u[8];
  for (std::size_t k = 0; k < 8; k += 2) {
    t[k] = _mm512_unpacklo_epi64(in[k], in[k + 1]);  // words 0, 2, 4, 6 of the pair
    t[k + 1] = _mm512_unpackhi_epi64(in[k], in[k + 1]);
  }
  const V even = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const V odd = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  for (std::size_t k = 0; k < 8; k += 4) {
    for (std::size_t h = 0; h < 2; ++h) {
      u[k + h] = _mm512_permutex2var_epi64(t[k + h], even, t[k + h + 2]);     // words 0, 4 (1, 5)
      u[k + h + 2] = _mm512_permutex2var_epi64(t[k + h], odd, t[k + h + 2]);  // 2, 6 (3, 7)
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = _mm512_shuffle_i64x2(u[i], u[i + 4], 0x44);
    out[i + 4] = _mm512_shuffle_i64x2(u[i], u[i + 4], 0xEE);
  }
}

// Lane k of the state takes words first .. first + n (n <= 8) at rows[k]; lanes at or above
// `lanes` and words beyond n are zero.
LUMERA_AVX512 void load_words(const u64* const (&rows)[kLanes], std::size_t lanes,
                              std::size_t first, std::size_t n, V* words) {
  const __mmask8 mask = static_cast<__mmask8>((1u << n) - 1);
  V in[8], out[8];
  for (std::size_t k = 0; k < kLanes; ++k) {
    in[k] = k < lanes ? _mm512_maskz_loadu_epi64(mask, rows[k] + first) : _mm512_setzero_si512();
  }
  transpose(in, out);
  for (std::size_t i = 0; i < n; ++i) words[i] = out[i];
}

// Words first .. first + n (n <= 8) of lanes below `lanes` to rows[k].
LUMERA_AVX512 void store_words(u64* const (&rows)[kLanes], std::size_t lanes, std::size_t first,
                               std::size_t n, const V* words) {
  const __mmask8 mask = static_cast<__mmask8>((1u << n) - 1);
  V in[8], out[8];
  for (std::size_t i = 0; i < 8; ++i) in[i] = i < n ? words[i] : _mm512_setzero_si512();
  transpose(in, out);
  for (std::size_t k = 0; k < lanes; ++k) _mm512_mask_storeu_epi64(rows[k] + first, mask, out[k]);
}

// Words first .. first + 10 of each lane into the rate, as two whole loads a lane: words 8 and
// 9 come from the load at word first + 2 (masked loads of a few words are slow).
LUMERA_AVX512 void load_chunk(const u64* const (&rows)[kLanes], std::size_t lanes,
                              std::size_t first, Batch& s) {
  V upper[8];
  load_words(rows, lanes, first, 8, s.w);
  load_words(rows, lanes, first + 2, 8, upper);
  s.w[8] = upper[6];
  s.w[9] = upper[7];
}

// How many chunks ahead hash_rows_avx512 asks for its rows.
constexpr std::size_t kPrefetchChunks = 8;

template <typename T>
void lane_rows(T* base, std::size_t stride, T* (&rows)[kLanes]) {
  for (std::size_t k = 0; k < kLanes; ++k) rows[k] = base + k * stride;
}

}  // namespace

LUMERA_AVX512_FN void permute_many_avx512(uint64_t* words, std::size_t count, std::size_t stride) {
  const Lookup lookup = load_lookup();
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* rows[kLanes];
    lane_rows<const u64>(words + first * stride, stride, in);
    lane_rows(words + first * stride, stride, rows);
    Batch s;
    load_words(in, lanes, 0, 8, s.w);
    load_words(in, lanes, 8, 8, s.w + 8);
    permute_batch(s, lookup);
    store_words(rows, lanes, 0, 8, s.w);
    store_words(rows, lanes, 8, 8, s.w + 8);
  }
}

LUMERA_AVX512_FN void hash_pairs_avx512(const uint64_t* children, std::size_t count,
                                        uint64_t* parents) {
  const Lookup lookup = load_lookup();
  const V one = set1(math::BFieldElement::one().raw());
  const KnownPower ones = known_power(math::BFieldElement::one().raw());
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* out[kLanes];
    lane_rows(children + 10 * first, 10, in);
    lane_rows(parents + 5 * first, 5, out);
    Batch s;
    load_chunk(in, lanes, 0, s);
    for (std::size_t i = 10; i < 16; ++i) s.w[i] = one;
    permute_batch(s, lookup, &ones);
    store_words(out, lanes, 0, 5, s.w);
  }
}

LUMERA_AVX512_FN void hash_rows_avx512(const uint64_t* elements, std::size_t count,
                                       std::size_t row_len, std::size_t row_stride,
                                       uint64_t* digests) {
  const Lookup lookup = load_lookup();
  const V one = set1(math::BFieldElement::one().raw());
  const KnownPower zeros = known_power(0);  // the capacity of a row's first permutation
  const std::size_t full_chunks = row_len / 10, rest = row_len % 10;
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* out[kLanes];
    lane_rows(elements + first * row_stride, row_stride, in);
    lane_rows(digests + 5 * first, 5, out);
    Batch s;
    for (V& w : s.w) w = _mm512_setzero_si512();
    std::size_t offset = 0;
    for (std::size_t c = 0; c < full_chunks; ++c, offset += 10) {
      // The rows are streams far apart, too slow for the hardware to fetch ahead of: ask for
      // the chunk kPrefetchChunks ahead, and while the first chunks run, for the first ones of
      // the next batch's rows.
      const u64* ahead[kLanes] = {};
      std::size_t ahead_lanes = 0, ahead_offset = offset + 10 * kPrefetchChunks;
      if (c + kPrefetchChunks < full_chunks) {
        std::copy_n(in, lanes, ahead);
        ahead_lanes = lanes;
      } else if (c + kPrefetchChunks - full_chunks < full_chunks && first + kLanes < count) {
        ahead_lanes = std::min(kLanes, count - first - kLanes);
        for (std::size_t k = 0; k < ahead_lanes; ++k) ahead[k] = in[k] + kLanes * row_stride;
        ahead_offset -= 10 * full_chunks;
      }
      for (std::size_t k = 0; k < ahead_lanes; ++k) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead[k] + ahead_offset), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead[k] + ahead_offset + 9), _MM_HINT_T0);
      }
      load_chunk(in, lanes, offset, s);
      permute_batch(s, lookup, c == 0 ? &zeros : nullptr);
    }
    // The last chunk: the remaining 0..9 elements, a one, then zeros.
    load_words(in, lanes, offset, std::min<std::size_t>(rest, 8), s.w);
    if (rest > 8) load_words(in, lanes, offset + 8, rest - 8, s.w + 8);
    s.w[rest] = one;
    for (std::size_t i = rest + 1; i < 10; ++i) s.w[i] = _mm512_setzero_si512();
    permute_batch(s, lookup, full_chunks == 0 ? &zeros : nullptr);
    store_words(out, lanes, 0, 5, s.w);
  }
}

LUMERA_AVX512_FN void permute_avx512(uint64_t* state) { permute_words(state); }

LUMERA_AVX512_FN void permute_avx512(std::array<math::BFieldElement, 16>& state) {
  static_assert(sizeof(state) == 128, "a field element is its stored word");
  permute_words(state.data());
}

LUMERA_AVX512_FN void mul_avx512(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  const V va = _mm512_loadu_si512(a), vb = _mm512_loadu_si512(b);
  _mm512_storeu_si512(out, mul(va, srli<32>(va), vb, srli<32>(vb)));
}

LUMERA_AVX512_FN void mds_output_avx512(const uint64_t* twice_a, const uint64_t* twice_b,
                                        uint64_t* out) {
  _mm512_storeu_si512(out, reduce_halves(_mm512_loadu_si512(twice_a), _mm512_loadu_si512(twice_b)));
}

LUMERA_AVX512_FN void mul_many_avx512(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  const V va = _mm512_loadu_si512(a), vb = _mm512_loadu_si512(b);
  _mm512_storeu_si512(out, mul_many(va, srli<32>(va), vb, srli<32>(vb)));
}

LUMERA_AVX512_FN void mds_output_many_avx512(const uint64_t* twice_a, const uint64_t* twice_b,
                                             uint64_t* out) {
  _mm512_storeu_si512(
      out, reduce_halves_many<true>(_mm512_loadu_si512(twice_a), _mm512_loadu_si512(twice_b)));
}

LUMERA_AVX512_FN void mds_many_avx512(const uint64_t* lo, const uint64_t* hi, std::size_t round,
                                      uint64_t* out) {
  V l[16], h[16], o[16];
  for (std::size_t i = 0; i < 16; ++i) {
    l[i] = _mm512_loadu_si512(lo + 8 * i);
    h[i] = _mm512_loadu_si512(hi + 8 * i);
  }
  mds_and_constants_batch(l, h, round, o);
  for (std::size_t i = 0; i < 16; ++i) _mm512_storeu_si512(out + 8 * i, canonical(o[i]));
}

LUMERA_AVX512_FN uint64_t mul_scalar_avx512(uint64_t a, uint64_t b) {
  return reduce128_scalar(u128{a} * b);
}

LUMERA_AVX512_FN void power_7_avx512(uint64_t* words) {
  _mm512_storeu_si512(words, power_7(_mm512_loadu_si512(words)));
}

}  // namespace lumera::tip5::internal

#endif  // defined(__x86_64__)
