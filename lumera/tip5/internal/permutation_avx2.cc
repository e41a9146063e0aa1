// The Tip5 permutation with AVX2 (and BMI2): one state in four vectors of four stored words,
// eight of its seventh powers on the scalar units, and kBatchLanesAvx2 independent states side
// by side, word i of each state in vector i.
// Compiled for those extensions only in this file; callers check the SIMD level first. Gives
// exactly the words of permute_scalar.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/internal/mds_karatsuba.h"
#include "lumera/tip5/internal/permutation.h"
#include "lumera/tip5/tip5_constants.h"

#define LUMERA_AVX2_FN __attribute__((target("avx2,bmi2")))
#define LUMERA_AVX2 LUMERA_AVX2_FN __attribute__((always_inline)) inline

namespace lumera::tip5::internal {
namespace {

using u64 = uint64_t;
using V = __m256i;

constexpr u64 kP = math::BFieldElement::kP;
constexpr u64 kEps = 0xFFFF'FFFF;  // 2^64 mod p, also the low-half mask
constexpr u64 kSign = 1ull << 63;

LUMERA_AVX2 V set1(u64 x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
LUMERA_AVX2 V add(V a, V b) { return _mm256_add_epi64(a, b); }
LUMERA_AVX2 V sub(V a, V b) { return _mm256_sub_epi64(a, b); }
// The 64-bit products of the low 32 bits of each lane: AVX2's only wide multiplication.
LUMERA_AVX2 V mul32(V a, V b) { return _mm256_mul_epu32(a, b); }
LUMERA_AVX2 V band(V a, V b) { return _mm256_and_si256(a, b); }
LUMERA_AVX2 V bor(V a, V b) { return _mm256_or_si256(a, b); }
LUMERA_AVX2 V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
template <int N>
LUMERA_AVX2 V srli(V a) {
  return _mm256_srli_epi64(a, N);
}
template <int N>
LUMERA_AVX2 V slli(V a) {
  return _mm256_slli_epi64(a, N);
}
// All ones where a > b as signed words. Unsigned order is signed order of the words with their
// top bits flipped.
LUMERA_AVX2 V gt(V a, V b) { return _mm256_cmpgt_epi64(a, b); }
// a where mask is all ones, b where it is zero.
LUMERA_AVX2 V select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
LUMERA_AVX2 V load(const u64* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
LUMERA_AVX2 void store(u64* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

// ---- The S-box of words 0..3: every byte through TIP5_LOOKUP. ----
//
// Entry x of the table is ((x + 1)^3 mod 257) - 1, computed on 16-bit lanes. The byte enters
// as its signed value x_s (x or x - 256); t = x_s + 1 for x_s >= 0 and x_s otherwise is x + 1
// mod 257 (-256 = 1 mod 257) and lies in [-128, 128]. With 256 = -1 mod 257, a 16-bit value
// h 256 + l (h, l bytes) is l - h mod 257, one vpmaddubsw by the bytes (1, -1). t^2 <= 2^14
// gives r in [-64, 255], and |r t| <= 32640, so that c = r t + 128 257 - 1 lies in
// [255, 65535]: its bytes give q = (c mod 257) in [-255, 255], congruent to t^3 - 1, and never
// -1 as t^3 is never 0 mod 257. Where q < 0, q + 257 is q + 1 on the low byte.
LUMERA_AVX2 V cube_mod_257_minus_one(V xs) {
  const V bytes = _mm256_set1_epi16(-255);  // the bytes (1, -1)
  const V t = _mm256_sub_epi16(xs, _mm256_cmpgt_epi16(xs, _mm256_set1_epi16(-1)));
  const V r = _mm256_maddubs_epi16(_mm256_mullo_epi16(t, t), bytes);
  const V c = _mm256_add_epi16(_mm256_mullo_epi16(r, t),
                               _mm256_set1_epi16(static_cast<short>(128 * 257 - 1)));
  const V q = _mm256_maddubs_epi16(c, bytes);
  return _mm256_sub_epi16(q, _mm256_srai_epi16(q, 15));
}

LUMERA_AVX2 V split_and_lookup(V w) {
  const V even = _mm256_srai_epi16(_mm256_slli_epi16(w, 8), 8);
  const V odd = _mm256_srai_epi16(w, 8);
  return _mm256_blendv_epi8(cube_mod_257_minus_one(even),
                            _mm256_slli_epi16(cube_mod_257_minus_one(odd), 8),
                            _mm256_set1_epi16(static_cast<short>(0xFF00)));
}

// ---- The S-box of words 4..15: the seventh power. ----
//
// As in the AVX-512 kernels no Montgomery reduction is needed: 2^192 = 1 mod p makes the plain
// seventh power of a stored word the stored word of the seventh power. Intermediate words are
// any representative below 2^64.

struct Wide {
  V lo, hi;
};

// The 128-bit product of a and b from four 32 x 32-bit products, given the high halves ah, bh
// of a and b in their low 32 bits: a b = ll + 2^32 (lh + hl) + 2^64 hh. Neither middle sum
// overflows: (2^32 - 1)^2 + 2 (2^32 - 1) < 2^64.
LUMERA_AVX2 Wide mul_wide(V a, V ah, V b, V bh) {
  const V eps = set1(kEps);
  const V ll = mul32(a, b), lh = mul32(a, bh), hl = mul32(ah, b), hh = mul32(ah, bh);
  const V t = add(hl, srli<32>(ll));
  const V u = add(lh, band(t, eps));
  return {_mm256_blend_epi32(ll, slli<32>(u), 0xAA), add(hh, add(srli<32>(t), srli<32>(u)))};
}

// ---- The MDS layer and the round constants. ----
//
// The layer is the cyclic convolution y_i = sum over k of c_k x_(i - k mod 16) with
// c = TIP5_MDS_COLUMN, applied to the 32-bit halves of the words separately:
// y_i = A_i + 2^32 B_i with A_i the convolution of the low halves and B_i of the high ones.
// The entries sum to less than 2^19.01, so A_i, B_i < 2^51.01 are exact in 64-bit sums.

using Broadcast = std::array<u64, 4>;

constexpr Broadcast broadcast(u64 x) { return {x, x, x, x}; }

LUMERA_AVX2 V load(const Broadcast& b) {
  return _mm256_load_si256(reinterpret_cast<const V*>(b.data()));
}

// ---- One state. ----
//
// A single state is bound by latency: each round waits for its seventh powers and then for the
// MDS layer. A vector product is a chain of some fifteen steps of two cycles or more, a scalar
// one with mulx about a dozen cycles but four times the instructions. So words 8..15 take their
// seventh powers on the scalar units while the vector units take words 4..7 and look up words
// 0..3. The MDS layer runs on doubles: a product by an entry is one instruction where 64-bit
// lanes take two 32-bit products, and integers below 2^53 stay exact.

using u128 = unsigned __int128;
using i128 = __int128;

// a b mod p, below 2^64, for any a and b below 2^64. With the product lo + 2^64 hi and
// hi = h0 + 2^32 h1, 2^64 = 2^32 - 1 and 2^96 = -1 mod p make it lo + 2^32 h0 - (h0 + h1).
// The sum carries at most once and the difference borrows at most once, and taking both
// back at the end (2^64 = 2^32 - 1) cannot wrap again: after a carry alone the word is below
// 2^64 - 2^32 - h0 - h1, after a borrow alone at least 2^64 - 2^33.
LUMERA_AVX2 u64 mul_scalar(u64 a, u64 b) {
  u64 lo, hi, shifted, sum;
  asm("mulx %[b], %[lo], %[hi]\n\t"
      "mov %[hi], %[shifted]\n\t"
      "shl $32, %[shifted]\n\t"
      "mov %k[hi], %k[sum]\n\t"
      "shr $32, %[hi]\n\t"
      "add %[hi], %[sum]\n\t"
      "add %[shifted], %[lo]\n\t"
      "sbb %k[shifted], %k[shifted]\n\t"  // the carry times 2^32 - 1
      "sub %[sum], %[lo]\n\t"
      "sbb %k[hi], %k[hi]\n\t"  // the borrow times 2^32 - 1
      "sub %[hi], %[shifted]\n\t"
      "add %[shifted], %[lo]"
      : [lo] "=&r"(lo), [hi] "=&r"(hi), [shifted] "=&r"(shifted), [sum] "=&r"(sum)
      : [a] "d"(a), [b] "rm"(b)
      : "cc");
  return lo;
}

// The MDS layer takes the 32-bit halves of the words apart, as doubles: a half h < 2^52 below
// the exponent bits of 2^52 is the double 2^52 + h.
using D = __m256d;

LUMERA_AVX2 D dadd(D a, D b) { return _mm256_add_pd(a, b); }
LUMERA_AVX2 D dsub(D a, D b) { return _mm256_sub_pd(a, b); }
// a b + c; the level does not promise fused multiply-adds.
LUMERA_AVX2 D dfma(D a, D b, D c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
LUMERA_AVX2 D dset1(double x) { return _mm256_set1_pd(x); }
LUMERA_AVX2 D as_doubles(V x) { return _mm256_castsi256_pd(x); }

constexpr u64 kTwo52Bits = 0x4330'0000'0000'0000;  // the double 2^52
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo52 = 4503599627370496.0;

LUMERA_AVX2 D low_halves(V w) { return as_doubles(_mm256_blend_epi32(w, set1(kTwo52Bits), 0xAA)); }
LUMERA_AVX2 D high_halves(V w) {
  return as_doubles(_mm256_blend_epi32(srli<32>(w), set1(kTwo52Bits), 0xAA));
}

// The products of the seventh power of words 4..7, built for latency with more instructions
// than mul_wide: the middle sums are formed beside each other, and the reduction
// picks among ready candidates. With m = (ll >> 32) + (lh mod 2^32) + (hl mod 2^32) < 3 2^32,
// a b = (ll mod 2^32) + 2^32 (m mod 2^32) + 2^64 (hh + (lh >> 32) + (hl >> 32) + (m >> 32)).
LUMERA_AVX2 Wide wide_from_parts(V ll, V lh, V hl, V hh) {
  const V eps = set1(kEps);
  const V m = add(add(srli<32>(ll), band(lh, eps)), band(hl, eps));
  const V hi = add(add(add(hh, srli<32>(lh)), srli<32>(hl)), srli<32>(m));
  return {_mm256_blend_epi32(ll, slli<32>(m), 0xAA), hi};
}

// lo + 2^64 hi mod p, below 2^64: with hi = h0 + 2^32 h1, 2^64 = 2^32 - 1 and 2^96 = -1 mod p,
// it is lo + h0 (2^32 - 1) - h1. With
// r = lo + h0 (2^32 - 1) mod 2^64, a carry (r below the addend) adds back 2^32 - 1, which
// keeps r - h1 in range; without one, r < h1 borrows, taking 2^32 - 1 more.
LUMERA_AVX2 V reduce128_short(Wide w) {
  const V eps = set1(kEps), sign = set1(kSign);
  const V h1 = srli<32>(w.hi);
  const V t = mul32(w.hi, eps);
  const V r = add(w.lo, t);
  const V r_flipped = bxor(r, sign);
  const V base = sub(r, h1);
  const V carry = gt(bxor(t, sign), r_flipped);
  const V borrow = gt(bxor(h1, sign), r_flipped);
  const V low = _mm256_blendv_epi8(base, sub(base, eps), borrow);
  return _mm256_blendv_epi8(low, add(base, eps), carry);
}

LUMERA_AVX2 V mul_short(V a, V ah, V b, V bh) {
  return reduce128_short(wide_from_parts(mul32(a, b), mul32(a, bh), mul32(ah, b), mul32(ah, bh)));
}

LUMERA_AVX2 V square_short(V a, V ah) {
  const V lh = mul32(a, ah);
  return reduce128_short(wide_from_parts(mul32(a, a), lh, lh, mul32(ah, ah)));
}

// The last product a b of the seventh power of words 4..7, left in halves. With its products
// of halves ll, lh, hl, hh, m = (ll >> 32) + (lh mod 2^32) + (hl mod 2^32) < 3 2^32 and
// g = hh + (lh >> 32) + (hl >> 32) < 2^64, the product is (ll mod 2^32) + 2^32 m + 2^64 g,
// which 2^64 = 2^32 - 1 and 2^96 = -1 mod p make L + 2^32 H with
// L = (ll mod 2^32) - (g mod 2^32) - (g >> 32) > -2^33 and H = m + (g mod 2^32) < 2^34.
// Writes the doubles 2^52 + L + 2^33 and 2^52 + H.
LUMERA_AVX2 void product_halves(V a, V b, D& lo, D& hi) {
  const V eps = set1(kEps);
  const V ah = srli<32>(a), bh = srli<32>(b);
  const V ll = mul32(a, b), lh = mul32(a, bh), hl = mul32(ah, b), hh = mul32(ah, bh);
  const V m = add(add(srli<32>(ll), _mm256_blend_epi32(lh, set1(kTwo52Bits), 0xAA)), band(hl, eps));
  const V g = add(add(hh, srli<32>(lh)), srli<32>(hl));
  const V g0 = band(g, eps);
  const V l = _mm256_blend_epi32(ll, set1(kTwo52Bits + (1ull << 33)), 0xAA);
  lo = as_doubles(sub(l, add(g0, srli<32>(g))));
  hi = as_doubles(add(m, g0));
}

// The S-boxes of one state: the byte lookup of words 0..3 in s0 into x0, and x^7 = (x^2)^2 x^3
// of words 4..7 in s1, the last product in halves as product_halves, and of words 8..15 in w.
// The vector and scalar steps take turns: the vector chain is long, and the scalar
// instructions queued behind it would otherwise fill the reorder buffer while it waits.
LUMERA_AVX2 void sboxes(V s0, V s1, u64 (&w)[8], V& x0, D& lo, D& hi) {
  u64 x2[8], x3[8], x4[8];
  const V xh = srli<32>(s1);
  const V v2 = square_short(s1, xh);
  for (std::size_t i = 0; i < 8; ++i) x2[i] = mul_scalar(w[i], w[i]);
  x0 = split_and_lookup(s0);
  const V v2h = srli<32>(v2);
  const V v3 = mul_short(v2, v2h, s1, xh), v4 = square_short(v2, v2h);
  for (std::size_t i = 0; i < 8; ++i) {
    x3[i] = mul_scalar(x2[i], w[i]);
    x4[i] = mul_scalar(x2[i], x2[i]);
  }
  product_halves(v3, v4, lo, hi);
  for (std::size_t i = 0; i < 8; ++i) w[i] = mul_scalar(x3[i], x4[i]);
}

// The layer is the cyclic convolution y_i = sum over k of c_k x_(i - k mod 16) with
// c = TIP5_MDS_COLUMN, whose entries sum to 524757 < 2^19.002, applied to each half h of the
// words, centred: h' = h - d with d the middle of h's range, so |h'| <= 2^31 for words 0..3 and
// 8..15, and for words 4..7 |h'| <= 1.5 2^32 in the low halves and 2^33 in the high ones.
// By x^16 - 1 = (x^8 - 1)(x^8 + 1) and x^8 - 1 = (x^4 - 1)(x^4 + 1), with the vectors X0..X3
// of a half: u = (X0 + X2, X1 + X3) is multiplied modulo x^8 - 1 and v = (X0 - X2, X1 - X3)
// modulo x^8 + 1, and u in turn splits into uu = u0 + u1 (modulo x^4 - 1) and uv = u0 - u1
// (modulo x^4 + 1). Each of the three is a matrix applied by rotating its input: 4 + 4 + 16
// multiply-adds a half, against 64 for the whole circulant. The halvings of the
// recombination are folded into the entries: UU / 4 and UV / 4 form S = U0 / 2 and
// D = U1 / 2, and the output vectors are S + V0 / 2, D + V1 / 2, S - V0 / 2, D - V1 / 2.
// Bounds: |uu|, |uv| <= 3.5 2^32 and |v| < 2^33.4, so 4 UU and 4 UV stay below
// 3.5 2^32 2^19.002 < 2^53, 2 V and 2 S and the output y far below: every product and sum on
// the way is exact. |y| <= 2^31 524757 + 1.5 2^32 166724 < 2^51 (166724 is the largest sum of
// four consecutive entries), so y + 1.5 2^52 + t with 0 <= t < 2^32 lies in (2^52, 2^53): its bits
// are those of 2^52 plus the integer 2^51 + t + y.

using Doubles = std::array<double, 4>;

// The middles d: of words 0..3 and 8..15 and, by half, of words 4..7.
constexpr double kMiddle = 2147483648.0;  // 2^31
constexpr double kMiddleLow = 1.5 * kTwo32, kMiddleHigh = 2 * kTwo32;

struct MdsDoubles {
  alignas(32) std::array<Doubles, 4> cyclic4;      // uu's entry k / 4 in every lane
  alignas(32) std::array<Doubles, 4> negacyclic4;  // uv's entry k / 4, signed by lane
  // [m][4q + r]: v's entry 4q + r / 2, signed by lane, for output vector m.
  alignas(32) std::array<std::array<Doubles, 8>, 2> negacyclic8;
  alignas(32) std::array<std::array<Doubles, 4>, 5> start_lo;  // [round][m]: 1.5 2^52 + t
  alignas(32) std::array<std::array<Doubles, 4>, 5> start_hi;
};

// sum over j of c_(i - j) x_j.
constexpr std::array<i128, 16> circulant(const std::array<i128, 16>& x) {
  std::array<i128, 16> y{};
  for (std::size_t i = 0; i < 16; ++i) {
    for (std::size_t j = 0; j < 16; ++j) y[i] += i128{TIP5_MDS_COLUMN[(i + 16 - j) % 16]} * x[j];
  }
  return y;
}

constexpr u64 mod_p(i128 x) {
  const i128 r = x % i128{kP};
  return static_cast<u64>(r < 0 ? r + i128{kP} : r);
}

constexpr MdsDoubles kMdsDoubles = [] {
  MdsDoubles t{};
  const auto& c = TIP5_MDS_COLUMN;
  int64_t cu[8], cv[8];
  for (std::size_t k = 0; k < 8; ++k) {
    cu[k] = static_cast<int64_t>(c[k] + c[k + 8]);
    cv[k] = static_cast<int64_t>(c[k]) - static_cast<int64_t>(c[k + 8]);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t l = 0; l < 4; ++l) {
      t.cyclic4[k][l] = static_cast<double>(cu[k] + cu[k + 4]) / 4;
      // Lane l meets word l - k, which wraps around x^4 = -1 below zero.
      t.negacyclic4[k][l] = static_cast<double>(l >= k ? cu[k] - cu[k + 4] : cu[k + 4] - cu[k]) / 4;
    }
  }
  for (std::size_t m = 0; m < 2; ++m) {
    for (std::size_t k = 0; k < 8; ++k) {
      for (std::size_t l = 0; l < 4; ++l) {
        t.negacyclic8[m][k][l] = static_cast<double>(4 * m + l >= k ? cv[k] : -cv[k]) / 2;
      }
    }
  }
  // The layer yields y = conv(h) - conv(d) on each half, and words 4..7 enter their low halves
  // raised by 2^33. The reduction (reduce_biased) reads A = 2^51 + t_lo + y_lo and
  // B = 2^51 + t_hi + y_hi with the exponent bits of 2^52 on both, and returns
  // A + 2^32 B + 2^52's bits + 2^20 2^52's bits (2^32 - 1) mod p. So t_lo + 2^32 t_hi is the
  // round constant plus everything the word gained on the way, taken back.
  std::array<i128, 16> d_lo{}, d_hi{};
  for (std::size_t j = 0; j < 16; ++j) {
    const bool power = j >= 4 && j < 8;
    d_lo[j] = static_cast<i128>(power ? kMiddleLow - (1ull << 33) : kMiddle);
    d_hi[j] = static_cast<i128>(power ? kMiddleHigh : kMiddle);
  }
  const std::array<i128, 16> gain_lo = circulant(d_lo), gain_hi = circulant(d_hi);
  const i128 excess = (i128{1} << 51) * ((i128{1} << 32) + 1) + i128{kTwo52Bits} +
                      i128{kTwo52Bits >> 32} * i128{kEps};
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t i = 0; i < 16; ++i) {
      const i128 k = TIP5_ROUND_CONSTANTS[16 * r + i].raw();
      const u64 total = mod_p(k + gain_lo[i] + (gain_hi[i] << 32) - excess);
      t.start_lo[r][i / 4][i % 4] = 1.5 * kTwo52 + static_cast<double>(total & kEps);
      t.start_hi[r][i / 4][i % 4] = 1.5 * kTwo52 + static_cast<double>(total >> 32);
    }
  }
  return t;
}();

LUMERA_AVX2 D dload(const Doubles& x) { return _mm256_load_pd(x.data()); }

// Words i - K (mod 4) in lane i.
template <int K>
LUMERA_AVX2 D rotate4(D x) {
  constexpr int kImm =
      ((4 - K) % 4) | (((5 - K) % 4) << 2) | (((6 - K) % 4) << 4) | (((7 - K) % 4) << 6);
  return _mm256_permute4x64_pd(x, kImm);
}

// The centred convolution y of one half, without the round constants, from the doubles
// 2^52 + h; middle1 is the middle of words 4..7.
LUMERA_AVX2 void mds_half(const D (&x)[4], double middle1, D (&y)[4]) {
  const MdsDoubles& t = kMdsDoubles;
  // 2^52 + h0 - (2^53 + 2 d0) is exact, and so is the sum with 2^52 + h2.
  const D u0 = dadd(dsub(x[0], dset1(2 * kTwo52 + 2 * kMiddle)), x[2]);
  const D u1 = dadd(dsub(x[1], dset1(2 * kTwo52 + middle1 + kMiddle)), x[3]);
  const D v[2] = {dsub(x[0], x[2]), dsub(dsub(x[1], x[3]), dset1(middle1 - kMiddle))};
  const D uu = dadd(u0, u1), uv = dsub(u0, u1);
  // Two sums each to halve the chains.
  const D a0 = dfma(_mm256_permute2f128_pd(uu, uu, 1), dload(t.cyclic4[2]),
                    _mm256_mul_pd(uu, dload(t.cyclic4[0])));
  const D b0 = dfma(_mm256_permute2f128_pd(uv, uv, 1), dload(t.negacyclic4[2]),
                    _mm256_mul_pd(uv, dload(t.negacyclic4[0])));
  const D a1 =
      dfma(rotate4<3>(uu), dload(t.cyclic4[3]), _mm256_mul_pd(rotate4<1>(uu), dload(t.cyclic4[1])));
  const D b1 = dfma(rotate4<3>(uv), dload(t.negacyclic4[3]),
                    _mm256_mul_pd(rotate4<1>(uv), dload(t.negacyclic4[1])));
  // rotated[r][n] holds words 4n - r .. 4n - r + 3 (mod 8) of v.
  D rotated[4][2];
  for (std::size_t n = 0; n < 2; ++n) {
    rotated[0][n] = v[n];
    rotated[2][n] = _mm256_permute2f128_pd(v[1 - n], v[n], 0x21);
  }
  for (std::size_t n = 0; n < 2; ++n) {
    rotated[1][n] = _mm256_shuffle_pd(rotated[2][n], v[n], 5);
    rotated[3][n] = _mm256_shuffle_pd(v[1 - n], rotated[2][n], 5);
  }
  // Entry 4q + r meets rotated[r][m - q] in output vector m.
  D w[2][2];
  for (std::size_t m = 0; m < 2; ++m) {
    const auto& entries = t.negacyclic8[m];
    for (std::size_t q = 0; q < 2; ++q) {
      const std::size_t n = (m + 2 - q) % 2;
      D acc = _mm256_mul_pd(rotated[0][n], dload(entries[4 * q]));
      acc = dfma(rotated[2][n], dload(entries[4 * q + 2]), acc);
      acc = dfma(rotated[1][n], dload(entries[4 * q + 1]), acc);
      w[m][q] = dfma(rotated[3][n], dload(entries[4 * q + 3]), acc);
    }
  }
  const D v0 = dadd(w[0][0], w[0][1]), v1 = dadd(w[1][0], w[1][1]);
  const D a = dadd(a0, a1), b = dadd(b0, b1);
  const D s = dadd(a, b), d = dsub(a, b);
  y[0] = dadd(s, v0);
  y[1] = dadd(d, v1);
  y[2] = dsub(s, v0);
  y[3] = dsub(d, v1);
}

// (a + 2^32 b) mod p, canonical, for a and b the bits of doubles in [2^52, 2^53), below
// 2^62.1: with b = b0 + 2^32 b1, b1 < 2^30.1, it is s + 2^32 b0 with
// s = a + b1 (2^32 - 1) < 2^63.1, and that is below 2p. Its reduction s + 2^32 b0 - p is
// s + (2^32 b0 + 2^32 - 1) mod 2^64, and that sum carries, below s, exactly when
// s + 2^32 b0 >= p.
LUMERA_AVX2 V reduce_biased(V a, V b) {
  const V eps = set1(kEps), sign = set1(kSign);
  const V s = add(a, mul32(srli<32>(b), eps));
  const V x = slli<32>(b);
  const V reduced = add(s, bor(x, eps));
  const V at_least_p = gt(bxor(s, sign), bxor(reduced, sign));
  return _mm256_blendv_epi8(add(s, x), reduced, at_least_p);
}

// The same below 2^64 only, for the words whose seventh power comes next: after a carry
// s + 2^32 b0 - 2^64 < s, and adding 2^32 - 1 cannot carry again.
LUMERA_AVX2 V reduce_biased_below_2_64(V a, V b) {
  const V eps = set1(kEps), sign = set1(kSign);
  const V s = add(a, mul32(srli<32>(b), eps));
  const V x = slli<32>(b);
  const V r = add(s, x);
  return add(r, band(gt(bxor(x, sign), bxor(r, sign)), eps));
}

// The MDS layer and the round constants on words 0..3 and 8..15 as they are and words 4..7 as
// the doubles of product_halves. Words 0..3 come out canonical, and the rest where `canonical`,
// else below 2^64.
LUMERA_AVX2 void mds_and_constants(V x0, D lo1, D hi1, V x2, V x3, std::size_t round,
                                   bool canonical, V (&out)[4]) {
  const D lo[4] = {low_halves(x0), lo1, low_halves(x2), low_halves(x3)};
  const D hi[4] = {high_halves(x0), hi1, high_halves(x2), high_halves(x3)};
  D ylo[4], yhi[4];
  mds_half(lo, kMiddleLow, ylo);
  mds_half(hi, kMiddleHigh, yhi);
  for (std::size_t m = 0; m < 4; ++m) {
    const D a = dadd(ylo[m], dload(kMdsDoubles.start_lo[round][m]));
    const D b = dadd(yhi[m], dload(kMdsDoubles.start_hi[round][m]));
    const V a_bits = _mm256_castpd_si256(a), b_bits = _mm256_castpd_si256(b);
    out[m] = m == 0 || canonical ? reduce_biased(a_bits, b_bits)
                                 : reduce_biased_below_2_64(a_bits, b_bits);
  }
}

LUMERA_AVX2 V from_words(const u64* w) {
  return _mm256_set_epi64x(static_cast<long long>(w[3]), static_cast<long long>(w[2]),
                           static_cast<long long>(w[1]), static_cast<long long>(w[0]));
}

// Words 0..7 in s0 and s1, words 8..15 in w; the next state in out.
LUMERA_AVX2 void round_one(V s0, V s1, u64 (&w)[8], std::size_t r, V (&out)[4]) {
  V x0;
  D lo1, hi1;
  sboxes(s0, s1, w, x0, lo1, hi1);
  mds_and_constants(x0, lo1, hi1, from_words(w), from_words(w + 4), r, r == 4, out);
}

LUMERA_AVX2 void permute_words(u64* state) {
  alignas(32) u64 w[8];
  std::copy_n(state + 8, 8, w);
  V out[4];
  round_one(load(state), load(state + 4), w, 0, out);
  for (std::size_t r = 1; r < 5; ++r) {
    _mm256_store_si256(reinterpret_cast<V*>(w), out[2]);
    _mm256_store_si256(reinterpret_cast<V*>(w + 4), out[3]);
    round_one(out[0], out[1], w, r, out);
  }
  for (std::size_t m = 0; m < 4; ++m) store(state + 4 * m, out[m]);
}

// ---- kLanes independent states. ----

constexpr std::size_t kLanes = kBatchLanesAvx2;
static_assert(kLanes == 4, "one state per 64-bit lane of a vector");

struct Batch {
  V w[16];
};

// The batch's MDS layer takes the Karatsuba split of the scalar one (permutation.cc) lane by
// lane on the halves of the words: the part modulo x^8 - 1 on integers modulo 2^64, where only
// the results, below 2^57.01, need to be exact (see mds_and_constants_batch), and the part
// modulo x^8 + 1 on doubles, whose values stay small enough to be exact (see mds_plane). On
// integers the products by the column's small entries take two 32-bit multiplications (a power
// of two a shift), on doubles one.

using karatsuba::add_polys;
using karatsuba::diff_halves;
using karatsuba::even_part;
using karatsuba::kMdsColumn;
using karatsuba::odd_part;
using karatsuba::Poly;
using karatsuba::sum_halves;

// N words of the batch, as integers (Lanes) or as doubles (DLanes).
template <std::size_t N>
struct Lanes {
  V v[N];
  LUMERA_AVX2 V& operator[](std::size_t i) { return v[i]; }
  LUMERA_AVX2 const V& operator[](std::size_t i) const { return v[i]; }
};
template <std::size_t N>
struct DLanes {
  D v[N];
  LUMERA_AVX2 D& operator[](std::size_t i) { return v[i]; }
  LUMERA_AVX2 const D& operator[](std::size_t i) const { return v[i]; }
};

LUMERA_AVX2 D add(D a, D b) { return _mm256_add_pd(a, b); }
LUMERA_AVX2 D sub(D a, D b) { return _mm256_sub_pd(a, b); }

template <std::size_t N, template <std::size_t> class L>
LUMERA_AVX2 L<N / 2> sum_halves(const L<N>& b) {
  L<N / 2> r;
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = add(b[i], b[i + N / 2]);
  return r;
}
template <std::size_t N, template <std::size_t> class L>
LUMERA_AVX2 L<N / 2> diff_halves(const L<N>& b) {
  L<N / 2> r;
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = sub(b[i], b[i + N / 2]);
  return r;
}
template <std::size_t N, template <std::size_t> class L>
LUMERA_AVX2 L<N / 2> even_part(const L<N>& b) {
  L<N / 2> r;
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[2 * i];
  return r;
}
template <std::size_t N, template <std::size_t> class L>
LUMERA_AVX2 L<N / 2> odd_part(const L<N>& b) {
  L<N / 2> r;
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[2 * i + 1];
  return r;
}
template <std::size_t N, template <std::size_t> class L>
LUMERA_AVX2 L<N> add_lanes(const L<N>& a, const L<N>& b) {
  L<N> r;
  for (std::size_t i = 0; i < N; ++i) r[i] = add(a[i], b[i]);
  return r;
}

// x C modulo 2^64 for |C| < 2^32: with x = x0 + 2^32 x1, x C = x0 C + 2^32 (x1 C mod 2^32),
// the first term from vpmuludq by |C| (negated where C < 0) and the second from vpmulld by C
// in the high dword of each lane.
template <int64_t C>
LUMERA_AVX2 V times(V x) {
  constexpr uint64_t kMagnitude = C < 0 ? static_cast<uint64_t>(-C) : static_cast<uint64_t>(C);
  static_assert(kMagnitude < (1ull << 32), "a small entry");
  if constexpr (kMagnitude == 0) {
    return _mm256_setzero_si256();
  } else if constexpr ((kMagnitude & (kMagnitude - 1)) == 0) {
    const V r = kMagnitude == 1 ? x : slli<__builtin_ctzll(kMagnitude)>(x);
    return C < 0 ? sub(_mm256_setzero_si256(), r) : r;
  } else {
    const V low = mul32(x, set1(kMagnitude));
    const V high = _mm256_mullo_epi32(x, set1(static_cast<u64>(static_cast<uint32_t>(C)) << 32));
    return C < 0 ? sub(high, low) : add(high, low);
  }
}

// x C on doubles: exact while the product is an integer below 2^53.
template <int64_t C>
LUMERA_AVX2 D times(D x) {
  if constexpr (C == 0) {
    return _mm256_setzero_pd();
  } else if constexpr (C == 1) {
    return x;
  } else {
    return _mm256_mul_pd(x, dset1(static_cast<double>(C)));
  }
}

// a * B mod x^N + 1, exactly (on doubles while every step stays an integer below 2^53).
template <std::size_t N, Poly<N> B, template <std::size_t> class L>
LUMERA_AVX2 L<N> negacyclic(const L<N>& a) {
  if constexpr (N == 1) {
    return {times<B[0]>(a[0])};
  } else {
    constexpr std::size_t H = N / 2;
    constexpr Poly<H> be = even_part<N>(B), bo = odd_part<N>(B);
    const L<H> ae = even_part<N>(a), ao = odd_part<N>(a);
    const L<H> p = negacyclic<H, be>(ae);
    const L<H> q = negacyclic<H, bo>(ao);
    const L<H> s = negacyclic<H, add_polys<H>(be, bo)>(add_lanes<H>(ae, ao));
    L<N> r;
    r[0] = sub(p[0], q[H - 1]);  // y * q wraps with a sign change
    for (std::size_t i = 1; i < H; ++i) r[2 * i] = add(p[i], q[i - 1]);
    for (std::size_t i = 0; i < H; ++i) r[2 * i + 1] = sub(sub(s[i], p[i]), q[i]);
    return r;
  }
}

// N times a * B mod x^N - 1.
template <std::size_t N, Poly<N> B>
LUMERA_AVX2 Lanes<N> cyclic_times_n(const Lanes<N>& a) {
  if constexpr (N == 1) {
    return {times<B[0]>(a[0])};
  } else {
    constexpr std::size_t H = N / 2;
    const Lanes<H> u = cyclic_times_n<H, sum_halves<N>(B)>(sum_halves<N>(a));
    const Lanes<H> v = negacyclic<H, diff_halves<N>(B)>(diff_halves<N>(a));
    Lanes<N> r;
    for (std::size_t i = 0; i < H; ++i) {
      const V hv = times<static_cast<int64_t>(H)>(v[i]);
      r[i] = add(u[i], hv);
      r[i + H] = sub(u[i], hv);
    }
    return r;
  }
}

// 16 times the convolution of one plane of halves h_j, each entering as the bits 2^52's bits + h
// of the double 2^52 + h (h < 2^52), plus kPlaneExcess[i], modulo 2^64. The top split takes the
// sums u to the integer recursion and the differences to the negacyclic product on doubles: the
// differences of the doubles are exact, and with the halves in the ranges the batch gives them
// (below 2^32 for words 0..3; for words 4..15 in [2, 3 2^32) in the low plane and below 2^33 in
// the high one), every step of that product is an integer below 2^51.93 and its results below
// 2^50.26, so that adding 1.5 2^52 leaves the bits of 1.5 2^52 plus the result. The exponent
// bits of the sums and of 1.5 2^52 add the constant excess (kPlaneExcess), a multiple of 2^36.
constexpr double kMagic = 1.5 * kTwo52;
constexpr u64 kMagicBits = 0x4338'0000'0000'0000;

LUMERA_AVX2 Lanes<16> mds_plane(const Lanes<16>& x) {
  Lanes<8> sums;
  DLanes<8> diffs;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 8; ++i) {
    sums[i] = add(x[i], x[i + 8]);
    diffs[i] = sub(as_doubles(x[i]), as_doubles(x[i + 8]));
  }
  const Lanes<8> u = cyclic_times_n<8, sum_halves<16>(kMdsColumn)>(sums);
  const DLanes<8> v = negacyclic<8, diff_halves<16>(kMdsColumn)>(diffs);
  Lanes<16> r;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 8; ++i) {
    const V hv = slli<3>(_mm256_castpd_si256(add(v[i], dset1(kMagic))));
    r[i] = add(u[i], hv);
    r[i + 8] = sub(u[i], hv);
  }
  return r;
}

// The excess of output i: 8 times the sums' 2 (2^52's bits) times the column's sum, from the
// recursion of the sums, and plus or minus 8 (1.5 2^52's bits), modulo 2^64.
constexpr std::array<u64, 16> kPlaneExcess = [] {
  u64 column_sum = 0;
  for (const u64 c : TIP5_MDS_COLUMN) column_sum += c;
  const u64 sums = 16 * kTwo52Bits * column_sum;
  std::array<u64, 16> t{};
  for (std::size_t i = 0; i < 16; ++i) t[i] = i < 8 ? sums + 8 * kMagicBits : sums - 8 * kMagicBits;
  return t;
}();

// mds_output takes A / 16 and B / 2^36 with logical shifts and 2^28 B modulo 2^64: with the
// excess E a multiple of 2^36, (A + E) / 16 = A / 16 + E / 16 and (B + E) / 2^36 =
// B / 2^36 + E / 2^36 as long as neither sum wraps, for A < 2^57 and B < 2^53 + 4, and
// 2^28 (B + E) = 2^28 B. The round constants take E / 16 + (E / 2^36) (2^32 - 1) back.
static_assert([] {
  for (const u64 e : kPlaneExcess) {
    if (e % (1ull << 36) != 0 || (e >> 4) >= (1ull << 60) - (1ull << 53) ||
        (e >> 36) >= (1ull << 28) - (1ull << 18)) {
      return false;
    }
  }
  return true;
}());

// The round constants of the batch layer: constant k less the image of the offsets 2^33 on the
// low halves of words 4..15 (see power_7_halves), raised by 2^63 (see mds_output); the table
// also takes back the planes' excess (see mds_plane).
constexpr u64 kOffset = 1ull << 33;

// c - x mod p for c, x below p.
constexpr u64 sub_mod_p(u64 c, u64 x) { return c >= x ? c - x : c + (kP - x); }

constexpr u64 batch_constant(std::size_t k) {
  const std::size_t i = k % 16;
  u64 image = 0;
  for (std::size_t j = 4; j < 16; ++j) image += kOffset * TIP5_MDS_COLUMN[(i + 16 - j) % 16];
  return sub_mod_p(TIP5_ROUND_CONSTANTS[k].raw(), image);
}

// Every constant leaves mds_output's sum s below 2^64.
static_assert([] {
  for (std::size_t k = 0; k < 80; ++k) {
    if (batch_constant(k) >= ~0ull - (1ull << 54)) return false;
  }
  return true;
}());

constexpr std::array<std::array<Broadcast, 16>, 5> kBatchConstants = [] {
  std::array<std::array<Broadcast, 16>, 5> t{};
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t i = 0; i < 16; ++i) {
      const u64 e = kPlaneExcess[i];
      t[r][i] = broadcast((batch_constant(16 * r + i) ^ kSign) - (e >> 4) - (e >> 36) * kEps);
    }
  }
  return t;
}();

// (A / 16 + 2^32 B / 16 + c) mod p, canonical or, without kCanonical, only below 2^64, for the
// layer's sums A < 2^57 and B < 2^53 + 4
// (16 times the halves' convolutions, below 2^52.6 and 2^52) and a constant c, given c + 2^63.
// With B / 16 = b0 + 2^32 b1 the value is s + 2^32 b0 for s = A / 16 + c + b1 (2^32 - 1),
// below 2^53.6 + c < 2^64. s and the sum r are kept raised by 2^63, so that their signed order
// is the unsigned one.
template <bool kCanonical>
LUMERA_AVX2 V mds_output(V a, V b, V c_raised) {
  const V eps = set1(kEps), sign = set1(kSign);
  const V s = add(add(srli<4>(a), c_raised), mul32(srli<36>(b), eps));
  const V r = add(s, slli<28>(b));  // 2^32 b0, as 16 divides B
  // After a carry r < s <= 2^64 - 2^54, so r + 2^32 - 1 is canonical; otherwise r >= p takes
  // r - p = r + 2^32 - 1 mod 2^64.
  V fix = gt(s, r);
  if constexpr (kCanonical) fix = bor(fix, gt(r, set1((kP - 1) ^ kSign)));
  return sub(r, select(fix, set1(kSign - kEps), sign));
}

// x mod p, canonical, for x below 2^64.
LUMERA_AVX2 V canonical(V x) {
  const V at_least_p = gt(bxor(x, set1(kSign)), set1((kP - 1) ^ kSign));
  return add(x, band(at_least_p, set1(kEps)));
}

// The batch kernel's products, for any words below 2^64 and each result below 2^64. Its
// reduction takes lo raised by 2^63 and keeps its sums so raised: the signed order of raised
// words is the unsigned order of the words, one compare each.
LUMERA_AVX2 V reduce128_raised(V lo_raised, V hi) {
  const V eps = set1(kEps);
  const V t0 = sub(lo_raised, srli<32>(hi));
  // A borrow (lo < h1) wrapped t0 to 2^64 - 2^32 or above, adding 2^64 = 2^32 - 1: taken back.
  const V t1 = sub(t0, band(gt(t0, lo_raised), eps));
  const V t2 = mul32(hi, eps);  // h0 (2^32 - 1) <= 2^64 - 2^33 + 1
  const V r = add(t1, t2);
  // After a carry r < t2: adding 2^32 - 1 cannot carry again. r + 2^32 - 1 is r raised less
  // 2^63 - 2^32 + 1, and r is r raised less 2^63.
  return sub(r, select(gt(t1, r), set1(kSign - kEps), set1(kSign)));
}

// a^2 = ll + 2^33 lh + 2^64 hh: the low word ll + 2^33 lh mod 2^64 carries at most once into
// hh + lh / 2^31.
LUMERA_AVX2 V square_batch(V a, V ah) {
  const V ll = mul32(a, a), lh = mul32(a, ah), hh = mul32(ah, ah);
  const V ll_raised = bxor(ll, set1(kSign));
  const V lo_raised = add(ll_raised, slli<33>(lh));
  const V carry = gt(ll_raised, lo_raised);  // all ones, -1
  return reduce128_raised(lo_raised, sub(add(hh, srli<31>(lh)), carry));
}

LUMERA_AVX2 V mul_batch(V a, V ah, V b, V bh) {
  const Wide w = mul_wide(a, ah, b, bh);
  return reduce128_raised(bxor(w.lo, set1(kSign)), w.hi);
}

// The seventh powers of kGroup words, each step for the whole group at once (four words a group
// measured best; six spill). The last product lo + 2^64 hi stays unreduced: with lo = l0 + 2^32 l1
// and hi = h0 + 2^32 h1 it is (l0 - h0 - h1) + 2^32 (l1 + h0) mod p, written as the halves L = l0 -
// h0 - h1 + 2^33 in [2, 2^33 + 2^32) and H = l1 + h0 < 2^33 that the layer takes, each as the bits
// of the double 2^52 + L or 2^52 + H.
template <std::size_t kGroup>
LUMERA_AVX2 void power_7_halves(const V* x, V* lo, V* hi) {
  const V eps = set1(kEps);
  V xh[kGroup], x2[kGroup], x2h[kGroup], x3[kGroup], x4[kGroup];
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kGroup; ++k) xh[k] = srli<32>(x[k]);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kGroup; ++k) x2[k] = square_batch(x[k], xh[k]);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kGroup; ++k) x2h[k] = srli<32>(x2[k]);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kGroup; ++k) {
    x3[k] = mul_batch(x2[k], x2h[k], x[k], xh[k]);
    x4[k] = square_batch(x2[k], x2h[k]);
  }
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kGroup; ++k) {
    const V a = x3[k], ah = srli<32>(a), b = x4[k], bh = srli<32>(b);
    const V ll = mul32(a, b), lh = mul32(a, bh), hl = mul32(ah, b), hh = mul32(ah, bh);
    const V t = add(hl, srli<32>(ll));
    const V u = add(lh, band(t, eps));
    const V high = add(hh, add(srli<32>(t), srli<32>(u)));
    const V h0 = band(high, eps);
    lo[k] = sub(_mm256_blend_epi32(ll, set1(kTwo52Bits + kOffset), 0xAA), add(h0, srli<32>(high)));
    hi[k] = add(_mm256_blend_epi32(u, set1(kTwo52Bits), 0xAA), h0);
  }
}

// The layer and the round constants on the halves of the words, as the bits of doubles 2^52 + h
// (words 4..15 with L raised by 2^33, as power_7_halves writes them): the convolutions of the
// halves, below 2^52.6 and 2^52, are exact modulo 2^64 in their 16 times. Words 0..3 come out
// canonical, for the byte lookup, words 4..15 only below 2^64, for the seventh power.
LUMERA_AVX2 void mds_and_constants_batch(const Lanes<16>& lo, const Lanes<16>& hi,
                                         std::size_t round, V (&out)[16]) {
  const Lanes<16> a = mds_plane(lo);
  const Lanes<16> b = mds_plane(hi);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = mds_output<true>(a[i], b[i], load(kBatchConstants[round][i]));
  }
#pragma GCC unroll 16
  for (std::size_t i = 4; i < 16; ++i) {
    out[i] = mds_output<false>(a[i], b[i], load(kBatchConstants[round][i]));
  }
}

// Words 10..15 skip their seventh power where `fixed_upper`: ones or zeros, their own powers.
LUMERA_AVX2 void round_batch(Batch& s, std::size_t r, bool fixed_upper) {
  const V bias = set1(kTwo52Bits), offset = set1(kOffset);
  Lanes<16> lo, hi;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < 4; ++i) {
    const V x = split_and_lookup(s.w[i]);
    lo[i] = _mm256_blend_epi32(x, bias, 0xAA);
    hi[i] = _mm256_blend_epi32(srli<32>(x), bias, 0xAA);
  }
  power_7_halves<4>(s.w + 4, &lo[4], &hi[4]);
  if (fixed_upper) {
    power_7_halves<2>(s.w + 8, &lo[8], &hi[8]);
#pragma GCC unroll 16
    for (std::size_t i = 10; i < 16; ++i) {
      lo[i] = add(_mm256_blend_epi32(s.w[i], bias, 0xAA), offset);
      hi[i] = _mm256_blend_epi32(srli<32>(s.w[i]), bias, 0xAA);
    }
  } else {
    power_7_halves<4>(s.w + 8, &lo[8], &hi[8]);
    power_7_halves<4>(s.w + 12, &lo[12], &hi[12]);
  }
  // The halves go through memory: left to itself the compiler interleaves the powers with the
  // layer and spills more.
  asm volatile("" : : "r"(&lo), "r"(&hi) : "memory");
  mds_and_constants_batch(lo, hi, r, s.w);
}

// The permutation; words 10..15 of the state entering it are all ones or all zeros (the
// capacity of a pair hash, of a row's first chunk) where `fixed_upper`, so that the first
// round need not take their powers. Words 4..15 leave it below 2^64, not canonical.
LUMERA_AVX2 void permute_batch(Batch& s, bool fixed_upper = false) {
  for (std::size_t r = 0; r < 5; ++r) round_batch(s, r, r == 0 && fixed_upper);
}

// The 4 x 4 transpose: word i of v[k] becomes word k of v[i].
LUMERA_AVX2 void transpose(V* v) {
  const V t0 = _mm256_unpacklo_epi64(v[0], v[1]);  // v0[0] v1[0] v0[2] v1[2]
  const V t1 = _mm256_unpackhi_epi64(v[0], v[1]);  // v0[1] v1[1] v0[3] v1[3]
  const V t2 = _mm256_unpacklo_epi64(v[2], v[3]);
  const V t3 = _mm256_unpackhi_epi64(v[2], v[3]);
  v[0] = _mm256_permute2x128_si256(t0, t2, 0x20);
  v[1] = _mm256_permute2x128_si256(t1, t3, 0x20);
  v[2] = _mm256_permute2x128_si256(t0, t2, 0x31);
  v[3] = _mm256_permute2x128_si256(t1, t3, 0x31);
}

// Words first .. first + 4 of each lane's row into words[0..4).
LUMERA_AVX2 void load_four(const u64* const (&rows)[kLanes], std::size_t first, V* words) {
  for (std::size_t k = 0; k < kLanes; ++k) words[k] = load(rows[k] + first);
  transpose(words);
}

// Words first, first + 1 of each lane's row into words[0..2).
LUMERA_AVX2 void load_two(const u64* const (&rows)[kLanes], std::size_t first, V* words) {
  __m128i m[kLanes];
  for (std::size_t k = 0; k < kLanes; ++k) {
    m[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + first));
  }
  words[0] = _mm256_set_m128i(_mm_unpacklo_epi64(m[2], m[3]), _mm_unpacklo_epi64(m[0], m[1]));
  words[1] = _mm256_set_m128i(_mm_unpackhi_epi64(m[2], m[3]), _mm_unpackhi_epi64(m[0], m[1]));
}

// The ten words first .. first + 10 of each lane into the rate.
LUMERA_AVX2 void load_chunk(const u64* const (&rows)[kLanes], std::size_t first, Batch& s) {
  load_four(rows, first, s.w);
  load_four(rows, first + 4, s.w + 4);
  load_two(rows, first + 8, s.w + 8);
}

// Words first .. first + n (n <= 4) of lanes below `lanes` to their rows.
LUMERA_AVX2 void store_words(u64* const (&rows)[kLanes], std::size_t lanes, std::size_t first,
                             std::size_t n, const V* words) {
  V v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = words[i];
  transpose(v);
  for (std::size_t k = 0; k < lanes; ++k) {
    if (n == 4) {
      store(rows[k] + first, v[k]);
    } else {
      alignas(32) u64 w[4];
      _mm256_store_si256(reinterpret_cast<V*>(w), v[k]);
      std::copy_n(w, n, rows[k] + first);
    }
  }
}

// Lane k's row at base + k * stride; lanes at or above `lanes` read lane 0's row, whose
// results are dropped.
template <typename T>
void lane_rows(T* base, std::size_t stride, std::size_t lanes, T* (&rows)[kLanes]) {
  for (std::size_t k = 0; k < kLanes; ++k) rows[k] = base + (k < lanes ? k * stride : 0);
}

}  // namespace

LUMERA_AVX2_FN void permute_avx2(uint64_t* state) { permute_words(state); }

LUMERA_AVX2_FN void permute_avx2(std::array<math::BFieldElement, 16>& state) {
  static_assert(sizeof(state) == 128, "a field element is its stored word");
  permute_words(reinterpret_cast<u64*>(state.data()));
}

LUMERA_AVX2_FN void split_and_lookup_avx2(const uint64_t* in, uint64_t* out) {
  store(out, split_and_lookup(load(in)));
}

LUMERA_AVX2_FN void mul_one_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  const V va = load(a), vb = load(b);
  store(out, mul_short(va, srli<32>(va), vb, srli<32>(vb)));
}

LUMERA_AVX2_FN void square_one_avx2(const uint64_t* a, uint64_t* out) {
  const V va = load(a);
  store(out, square_short(va, srli<32>(va)));
}

LUMERA_AVX2_FN uint64_t mul_scalar_avx2(uint64_t a, uint64_t b) { return mul_scalar(a, b); }

LUMERA_AVX2_FN void power_7_halves_avx2(const uint64_t* x, uint64_t* lo, uint64_t* hi) {
  V x0;
  D l, h;
  u64 w[8] = {};
  sboxes(_mm256_setzero_si256(), load(x), w, x0, l, h);
  store(lo, sub(_mm256_castpd_si256(l), set1(kTwo52Bits)));
  store(hi, sub(_mm256_castpd_si256(h), set1(kTwo52Bits)));
}

LUMERA_AVX2_FN void mds_one_avx2(const uint64_t* words, const uint64_t* lo, const uint64_t* hi,
                                 std::size_t round, uint64_t* out) {
  V o[4];
  mds_and_constants(load(words), as_doubles(add(load(lo), set1(kTwo52Bits))),
                    as_doubles(add(load(hi), set1(kTwo52Bits))), load(words + 8), load(words + 12),
                    round, true, o);
  for (std::size_t m = 0; m < 4; ++m) store(out + 4 * m, o[m]);
}

LUMERA_AVX2_FN void mul_many_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  const V va = load(a), vb = load(b);
  store(out, mul_batch(va, srli<32>(va), vb, srli<32>(vb)));
}

LUMERA_AVX2_FN void square_many_avx2(const uint64_t* a, uint64_t* out) {
  const V va = load(a);
  store(out, square_batch(va, srli<32>(va)));
}

LUMERA_AVX2_FN void mds_output_many_avx2(const uint64_t* a, const uint64_t* b, uint64_t* out) {
  store(out, mds_output<true>(slli<4>(load(a)), slli<4>(load(b)), set1(kSign)));
}

LUMERA_AVX2_FN void mds_output_partial_many_avx2(const uint64_t* a, const uint64_t* b,
                                                 uint64_t* out) {
  store(out, canonical(mds_output<false>(slli<4>(load(a)), slli<4>(load(b)), set1(kSign))));
}

LUMERA_AVX2_FN void mds_many_avx2(const uint64_t* lo, const uint64_t* hi, std::size_t round,
                                  uint64_t* out) {
  Lanes<16> l, h;
  V words[16];
  for (std::size_t i = 0; i < 16; ++i) {
    l[i] = add(load(lo + kLanes * i), set1(kTwo52Bits));
    h[i] = add(load(hi + kLanes * i), set1(kTwo52Bits));
  }
  mds_and_constants_batch(l, h, round, words);
  for (std::size_t i = 0; i < 16; ++i) store(out + kLanes * i, canonical(words[i]));
}

LUMERA_AVX2_FN void permute_many_avx2(uint64_t* words, std::size_t count, std::size_t stride) {
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* out[kLanes];
    lane_rows<const u64>(words + first * stride, stride, lanes, in);
    lane_rows(words + first * stride, stride, lanes, out);
    Batch s;
    for (std::size_t g = 0; g < 16; g += 4) load_four(in, g, s.w + g);
    permute_batch(s);
    for (std::size_t i = 4; i < 16; ++i) s.w[i] = canonical(s.w[i]);
    for (std::size_t g = 0; g < 16; g += 4) store_words(out, lanes, g, 4, s.w + g);
  }
}

LUMERA_AVX2_FN void hash_pairs_avx2(const uint64_t* children, std::size_t count,
                                    uint64_t* parents) {
  const V one = set1(math::BFieldElement::one().raw());
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* out[kLanes];
    lane_rows(children + 10 * first, 10, lanes, in);
    lane_rows(parents + 5 * first, 5, lanes, out);
    Batch s;
    load_chunk(in, 0, s);
    for (std::size_t i = 10; i < 16; ++i) s.w[i] = one;
    permute_batch(s, true);
    s.w[4] = canonical(s.w[4]);
    store_words(out, lanes, 0, 4, s.w);
    store_words(out, lanes, 4, 1, s.w + 4);
  }
}

LUMERA_AVX2_FN void hash_rows_avx2(const uint64_t* elements, std::size_t count, std::size_t row_len,
                                   std::size_t row_stride, uint64_t* digests) {
  const std::size_t full_chunks = row_len / 10, rest = row_len % 10;
  for (std::size_t first = 0; first < count; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - first);
    const u64* in[kLanes];
    u64* out[kLanes];
    lane_rows(elements + first * row_stride, row_stride, lanes, in);
    lane_rows(digests + 5 * first, 5, lanes, out);
    Batch s;
    for (V& w : s.w) w = _mm256_setzero_si256();
    std::size_t offset = 0;
    for (std::size_t c = 0; c < full_chunks; ++c, offset += 10) {
      load_chunk(in, offset, s);
      permute_batch(s, c == 0);
    }
    // The last chunk: the remaining 0..9 elements, a one, then zeros.
    u64 last[kLanes][10] = {};
    const u64* last_rows[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      std::copy_n(in[k] + offset, rest, last[k]);
      last[k][rest] = math::BFieldElement::one().raw();
      last_rows[k] = last[k];
    }
    load_chunk(last_rows, 0, s);
    permute_batch(s, full_chunks == 0);
    s.w[4] = canonical(s.w[4]);
    store_words(out, lanes, 0, 4, s.w);
    store_words(out, lanes, 4, 1, s.w + 4);
  }
}

}  // namespace lumera::tip5::internal

#endif  // defined(__x86_64__)
