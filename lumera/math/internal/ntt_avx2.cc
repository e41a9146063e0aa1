#include "lumera/math/internal/ntt_avx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>

#include "lumera/math/internal/ntt_blocking.h"

// The kernels are compiled for AVX2 function by function, so the rest of the library keeps the
// baseline instruction set; callers check the SIMD level first.
#define LUMERA_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define LUMERA_AVX2_FN __attribute__((target("avx2")))

namespace lumera::math::internal {
namespace {

using V = __m256i;

constexpr uint64_t kP = BFieldElement::kP;
constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p
constexpr uint64_t kSign = 1ull << 63;

const uint64_t* words(const std::vector<BFieldElement>& stage) {
  return reinterpret_cast<const uint64_t*>(stage.data());
}

LUMERA_AVX2 V set1(uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
LUMERA_AVX2 V load(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
LUMERA_AVX2 void store(uint64_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

// Between stages the words are kept in a redundant form: any 64-bit word, standing for its
// residue mod p. The twiddles are canonical (< p), and so is every product below; with one
// canonical operand the sum and the difference wrap at most once, and a wrap is undone by
// adding or subtracting 2^64 mod p = 2^32 - 1. The last stage of a transform makes the words
// canonical, so the results are the scalar code's words.

// The word with its top bit flipped: unsigned order of words is signed order of their flips.
LUMERA_AVX2 V flip(V a) { return _mm256_xor_si256(a, set1(kSign)); }

// All ones where a >= p.
LUMERA_AVX2 V at_least_p(V a) { return _mm256_cmpgt_epi64(flip(a), set1(kP - 1 - kSign)); }

// The canonical word of a redundant one: a - p = a + (2^32 - 1) mod 2^64 where a >= p.
LUMERA_AVX2 V canonical(V a) {
  return _mm256_add_epi64(a, _mm256_and_si256(at_least_p(a), set1(kEpsilon)));
}

// Stops the compiler from splitting a finished sum back into its terms where it is used
// twice, which costs more instructions than it saves.
LUMERA_AVX2 void opaque(V& v) { asm("" : "+x"(v)); }

// Montgomery product a * b * 2^-64 mod p, canonical, for any word a and a canonical b, given
// with its top bit flipped (the butterflies compare with it).
// With a = a1 2^32 + a0, b = b1 2^32 + b0 and the four 32x32-bit products ll = a0 b0,
// lh = a0 b1, hl = a1 b0, hh = a1 b1, REDC's multiple m of p (m = lo * (1 + 2^32) mod 2^64 for
// the low word lo of the product) has m0 = ll mod 2^32 and m1 = T mod 2^32 with
// T = lh + hl + (ll >> 32) + m0, and the product minus m p, divided by 2^64, is
//   x - y,  x = hh + (T >> 32),  y = m1 (2^32 - 1) + m0,
// exactly, a value in (-p, p) because a b < 2^64 p: a borrow adds p, which modulo 2^64 is
// subtracting 2^32 - 1. T needs 66 bits; it is summed as mid = lh + (ll >> 32) + m0 and
// mid2 = hl + (mid mod 2^32), both below 2^64, so T >> 32 = (mid >> 32) + (mid2 >> 32) and
// m1 = mid2 mod 2^32.
LUMERA_AVX2 V mul_flipped(V a, V b) {
  const V low32 = set1(kEpsilon);
  const V a_hi = _mm256_srli_epi64(a, 32);
  const V b_hi = _mm256_srli_epi64(b, 32);
  const V ll = _mm256_mul_epu32(a, b);
  const V lh = _mm256_mul_epu32(a, b_hi);
  const V hl = _mm256_mul_epu32(a_hi, b);
  const V hh = _mm256_mul_epu32(a_hi, b_hi);
  const V m0 = _mm256_and_si256(ll, low32);
  const V mid = _mm256_add_epi64(_mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32)), m0);
  const V mid2 = _mm256_add_epi64(hl, _mm256_and_si256(mid, low32));
  const V x = _mm256_add_epi64(
      hh, _mm256_add_epi64(_mm256_srli_epi64(mid, 32), _mm256_srli_epi64(mid2, 32)));
  // m1 (2^32 - 1) is one more 32x32-bit product (of mid2's low half).
  V y = _mm256_add_epi64(_mm256_mul_epu32(mid2, low32), m0);
  opaque(y);
  const V x_flip = flip(x);
  const V borrow = _mm256_cmpgt_epi64(flip(y), x_flip);
  V product = _mm256_sub_epi64(_mm256_sub_epi64(x_flip, y), _mm256_and_si256(borrow, low32));
  opaque(product);
  return product;
}

LUMERA_AVX2 V mul(V a, V b) { return flip(mul_flipped(a, b)); }

// (u, v) <- (u + t, u - t) for a canonical t, given flipped, and any words u, v; both are read
// before either is written. The sum wrapped where it is below t; the difference where u is
// below t. With u and t flipped, u_flip + t_flip = u + t and u_flip - t_flip = u - t.
LUMERA_AVX2 void add_sub(V& u, V& v, V t_flip) {
  const V low32 = set1(kEpsilon);
  const V u_flip = flip(u);
  const V carry = _mm256_cmpgt_epi64(t_flip, _mm256_add_epi64(u, t_flip));
  const V borrow = _mm256_cmpgt_epi64(t_flip, u_flip);
  u = _mm256_add_epi64(_mm256_add_epi64(u_flip, t_flip), _mm256_and_si256(carry, low32));
  v = _mm256_sub_epi64(_mm256_sub_epi64(u_flip, t_flip), _mm256_and_si256(borrow, low32));
}

// (u, v) <- (u + w v, u - w v), redundant; with kCanonical the results are canonical.
template <bool kCanonical = false>
LUMERA_AVX2 void butterfly(V& u, V& v, V w) {
  add_sub(u, v, mul_flipped(v, w));
  if constexpr (kCanonical) {
    u = canonical(u);
    v = canonical(v);
  }
}

// The sum and the difference of canonical words, canonical, as the scalar code computes them:
// a + b if a < p - b, else a - (p - b); a - b, plus p where a < b.
LUMERA_AVX2 V less(V a, V b) { return _mm256_cmpgt_epi64(flip(b), flip(a)); }
LUMERA_AVX2 V add(V a, V b) {
  const V p = set1(kP);
  const V t = _mm256_sub_epi64(p, b);
  return _mm256_add_epi64(_mm256_sub_epi64(a, t), _mm256_and_si256(less(a, t), p));
}
LUMERA_AVX2 V sub(V a, V b) {
  return _mm256_add_epi64(_mm256_sub_epi64(a, b), _mm256_and_si256(less(a, b), set1(kP)));
}

// All ones in the lanes of words j, j + 1, j + 2, j + 3 that are below len.
LUMERA_AVX2 V lanes_below(std::size_t j, std::size_t len) {
  const long long left = static_cast<long long>(std::min<std::size_t>(len - j, 4));
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(left), _mm256_setr_epi64x(0, 1, 2, 3));
}
LUMERA_AVX2 V masked_load(const uint64_t* p, V mask) {
  return _mm256_maskload_epi64(reinterpret_cast<const long long*>(p), mask);
}
LUMERA_AVX2 void masked_store(uint64_t* p, V mask, V v) {
  _mm256_maskstore_epi64(reinterpret_cast<long long*>(p), mask, v);
}

// Stages 0 to 2 over kGroups groups of 8 consecutive words from x, each in two vectors A
// (words 0..3) and B (4..7): stage 0 pairs words 0, 4, 2, 6 with 1, 5, 3, 7 (twiddle t0[0]),
// stage 1 pairs 0, 1, 4, 5 with 2, 3, 6, 7 (twiddles w1 = t1[0], t1[1], t1[0], t1[1]), stage 2
// pairs A with B (twiddles w2). The input words are canonical, so a unit t0[0] needs no
// product: stage 0 adds and subtracts. Each stage waits on the one before, so the groups go
// through side by side, step by step.
template <int kGroups, bool kUnitFirst, bool kCanonical>
LUMERA_AVX2 void three_stages_of_groups(uint64_t* x, V w0, V w1, V w2) {
  V a[kGroups], b[kGroups], lo[kGroups], hi[kGroups];
  for (int k = 0; k < kGroups; ++k) {
    a[k] = load(x + 8 * k);
    b[k] = load(x + 8 * k + 4);
    lo[k] = _mm256_unpacklo_epi64(a[k], b[k]);
    hi[k] = _mm256_unpackhi_epi64(a[k], b[k]);
  }
  for (int k = 0; k < kGroups; ++k) {
    if constexpr (kUnitFirst) {
      add_sub(lo[k], hi[k], flip(hi[k]));
    } else {
      butterfly(lo[k], hi[k], w0);
    }
  }
  for (int k = 0; k < kGroups; ++k) {
    a[k] = _mm256_unpacklo_epi64(lo[k], hi[k]);
    b[k] = _mm256_unpackhi_epi64(lo[k], hi[k]);
    lo[k] = _mm256_permute2x128_si256(a[k], b[k], 0x20);
    hi[k] = _mm256_permute2x128_si256(a[k], b[k], 0x31);
  }
  for (int k = 0; k < kGroups; ++k) butterfly(lo[k], hi[k], w1);
  for (int k = 0; k < kGroups; ++k) {
    a[k] = _mm256_permute2x128_si256(lo[k], hi[k], 0x20);
    b[k] = _mm256_permute2x128_si256(lo[k], hi[k], 0x31);
  }
  for (int k = 0; k < kGroups; ++k) butterfly<kCanonical>(a[k], b[k], w2);
  for (int k = 0; k < kGroups; ++k) {
    store(x + 8 * k, a[k]);
    store(x + 8 * k + 4, b[k]);
  }
}

// Stages 0 to 2 over every 8 consecutive words of x[0, len), two groups at a time.
template <bool kUnitFirst, bool kCanonical>
LUMERA_AVX2 void first_three_stages_with(uint64_t* x, std::size_t len,
                                         const TwiddleTable& twiddles) {
  const V w0 = set1(twiddles[0][0].raw());
  const uint64_t t10 = twiddles[1][0].raw(), t11 = twiddles[1][1].raw();
  const V w1 = _mm256_setr_epi64x(static_cast<long long>(t10), static_cast<long long>(t11),
                                  static_cast<long long>(t10), static_cast<long long>(t11));
  const V w2 = load(words(twiddles[2]));
  std::size_t i = 0;
  for (; i + 16 <= len; i += 16)
    three_stages_of_groups<2, kUnitFirst, kCanonical>(x + i, w0, w1, w2);
  if (i < len) three_stages_of_groups<1, kUnitFirst, kCanonical>(x + i, w0, w1, w2);
}

LUMERA_AVX2_FN void first_three_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles,
                                       bool ends) {
  const bool unit = twiddles[0][0].is_one();
  if (ends) {
    unit ? first_three_stages_with<true, true>(x, len, twiddles)
         : first_three_stages_with<false, true>(x, len, twiddles);
  } else {
    unit ? first_three_stages_with<true, false>(x, len, twiddles)
         : first_three_stages_with<false, false>(x, len, twiddles);
  }
}

// Stage f (m = 2^f >= 4) over x[0, len).
template <bool kCanonical>
LUMERA_AVX2_FN void radix2_stage(uint64_t* x, std::size_t len, const uint64_t* t, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 2 * m) {
    uint64_t* lo = x + s;
    uint64_t* hi = x + s + m;
    for (std::size_t j = 0; j < m; j += 4) {
      V u = load(lo + j), v = load(hi + j);
      butterfly<kCanonical>(u, v, load(t + j));
      store(lo + j, u);
      store(hi + j, v);
    }
  }
}

// Stages f and f + 1 (m = 2^f >= 8) in one sweep over x[0, len), radix 2 twice: the second
// stage's butterflies wait on the first's, so two groups of four words are interleaved step
// by step, which keeps enough independent products in flight; canonical after the second
// stage with kCanonical.
template <bool kCanonical>
LUMERA_AVX2_FN void radix4_stages(uint64_t* x, std::size_t len, const uint64_t* t1,
                                  const uint64_t* t2, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 4 * m) {
    uint64_t* q0 = x + s;
    uint64_t* q1 = q0 + m;
    uint64_t* q2 = q1 + m;
    uint64_t* q3 = q2 + m;
    for (std::size_t j = 0; j < m; j += 8) {
      V a[2], b[2], c[2], d[2], p[2], q[2];
      for (int k = 0; k < 2; ++k) {
        a[k] = load(q0 + j + 4 * k);
        b[k] = load(q1 + j + 4 * k);
        c[k] = load(q2 + j + 4 * k);
        d[k] = load(q3 + j + 4 * k);
      }
      for (int k = 0; k < 2; ++k) {
        const V w1 = load(t1 + j + 4 * k);
        p[k] = mul_flipped(b[k], w1);
        q[k] = mul_flipped(d[k], w1);
      }
      for (int k = 0; k < 2; ++k) {
        add_sub(a[k], b[k], p[k]);
        add_sub(c[k], d[k], q[k]);
      }
      for (int k = 0; k < 2; ++k) {
        p[k] = mul_flipped(c[k], load(t2 + j + 4 * k));
        q[k] = mul_flipped(d[k], load(t2 + m + j + 4 * k));
      }
      for (int k = 0; k < 2; ++k) {
        add_sub(a[k], c[k], p[k]);
        add_sub(b[k], d[k], q[k]);
        if constexpr (kCanonical) {
          a[k] = canonical(a[k]);
          b[k] = canonical(b[k]);
          c[k] = canonical(c[k]);
          d[k] = canonical(d[k]);
        }
      }
      for (int k = 0; k < 2; ++k) {
        store(q0 + j + 4 * k, a[k]);
        store(q1 + j + 4 * k, b[k]);
        store(q2 + j + 4 * k, c[k]);
        store(q3 + j + 4 * k, d[k]);
      }
    }
  }
}

// Stages [first, last) with m >= 8 over x[0, len), two a sweep and the odd one out alone;
// canonical after the last one where `ends`.
LUMERA_AVX2_FN void stage_sweeps(uint64_t* x, std::size_t len, const TwiddleTable& twiddles,
                                 int first, int last, bool ends) {
  int f = first;
  for (; f + 1 < last; f += 2) {
    const uint64_t* t1 = words(twiddles[f]);
    const uint64_t* t2 = words(twiddles[f + 1]);
    if (ends && f + 2 == last) {
      radix4_stages<true>(x, len, t1, t2, std::size_t{1} << f);
    } else {
      radix4_stages<false>(x, len, t1, t2, std::size_t{1} << f);
    }
  }
  if (f < last) {
    if (ends) {
      radix2_stage<true>(x, len, words(twiddles[f]), std::size_t{1} << f);
    } else {
      radix2_stage<false>(x, len, words(twiddles[f]), std::size_t{1} << f);
    }
  }
}

// ---- extension field: three words per element ----------------------------------------------

// The twiddles of 4 consecutive elements spread over their 12 words: vector k lane L takes
// twiddle (4k + L) / 3, as the two 32-bit halves of its word.
struct ExtensionSpread {
  alignas(32) std::array<int32_t, 8> idx[3];
};
constexpr ExtensionSpread extension_spread() {
  ExtensionSpread s{};
  for (int k = 0; k < 3; ++k) {
    for (int lane = 0; lane < 4; ++lane) {
      const int element = (4 * k + lane) / 3;
      s.idx[k][2 * lane] = 2 * element;
      s.idx[k][2 * lane + 1] = 2 * element + 1;
    }
  }
  return s;
}
constexpr ExtensionSpread kSpread = extension_spread();

LUMERA_AVX2 V spread_index(int k) {
  return _mm256_load_si256(reinterpret_cast<const V*>(kSpread.idx[k].data()));
}

// Stage f (m >= 4 elements) over elements [0, len) of an interleaved list.
template <bool kCanonical>
LUMERA_AVX2_FN void extension_stage(uint64_t* x, std::size_t len, const uint64_t* t,
                                    std::size_t m) {
  const V spread[3] = {spread_index(0), spread_index(1), spread_index(2)};
  for (std::size_t s = 0; s < len; s += 2 * m) {
    uint64_t* lo = x + 3 * s;
    uint64_t* hi = x + 3 * (s + m);
    for (std::size_t j = 0; j < m; j += 4) {
      const V w4 = load(t + j);
      for (int k = 0; k < 3; ++k) {
        V u = load(lo + 3 * j + 4 * k), v = load(hi + 3 * j + 4 * k);
        butterfly<kCanonical>(u, v, _mm256_permutevar8x32_epi32(w4, spread[k]));
        store(lo + 3 * j + 4 * k, u);
        store(hi + 3 * j + 4 * k, v);
      }
    }
  }
}

// Stages f and f + 1 (m >= 4 elements) in one sweep over elements [0, len) of an interleaved
// list. The three vectors of four elements' words go through it side by side, step by step,
// as independent chains; canonical after the second stage with kCanonical.
template <bool kCanonical>
LUMERA_AVX2_FN void extension_radix4(uint64_t* x, std::size_t len, const uint64_t* t1,
                                     const uint64_t* t2, std::size_t m) {
  const V spread[3] = {spread_index(0), spread_index(1), spread_index(2)};
  for (std::size_t s = 0; s < len; s += 4 * m) {
    uint64_t* q0 = x + 3 * s;
    uint64_t* q1 = q0 + 3 * m;
    uint64_t* q2 = q1 + 3 * m;
    uint64_t* q3 = q2 + 3 * m;
    for (std::size_t j = 0; j < m; j += 4) {
      const V w1 = load(t1 + j), w2 = load(t2 + j), w3 = load(t2 + m + j);
      V a[3], b[3], c[3], d[3], p[3], q[3];
      for (int k = 0; k < 3; ++k) {
        const std::size_t o = 3 * j + 4 * k;
        a[k] = load(q0 + o);
        b[k] = load(q1 + o);
        c[k] = load(q2 + o);
        d[k] = load(q3 + o);
      }
      for (int k = 0; k < 3; ++k) {
        const V v1 = _mm256_permutevar8x32_epi32(w1, spread[k]);
        p[k] = mul_flipped(b[k], v1);
        q[k] = mul_flipped(d[k], v1);
      }
      for (int k = 0; k < 3; ++k) {
        add_sub(a[k], b[k], p[k]);
        add_sub(c[k], d[k], q[k]);
      }
      for (int k = 0; k < 3; ++k) {
        p[k] = mul_flipped(c[k], _mm256_permutevar8x32_epi32(w2, spread[k]));
        q[k] = mul_flipped(d[k], _mm256_permutevar8x32_epi32(w3, spread[k]));
      }
      for (int k = 0; k < 3; ++k) {
        add_sub(a[k], c[k], p[k]);
        add_sub(b[k], d[k], q[k]);
        if constexpr (kCanonical) {
          a[k] = canonical(a[k]);
          b[k] = canonical(b[k]);
          c[k] = canonical(c[k]);
          d[k] = canonical(d[k]);
        }
      }
      for (int k = 0; k < 3; ++k) {
        const std::size_t o = 3 * j + 4 * k;
        store(q0 + o, a[k]);
        store(q1 + o, b[k]);
        store(q2 + o, c[k]);
        store(q3 + o, d[k]);
      }
    }
  }
}

// The kernel set of the shared blocking (ntt_blocking.h).
struct Avx2Kernels {
  static constexpr int kFirstStages = 3;
  static void first_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles, bool ends) {
    first_three_stages(x, len, twiddles, ends);
  }
  static void wide_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles, int first,
                          int last, bool ends) {
    stage_sweeps(x, len, twiddles, first, last, ends);
  }
  LUMERA_AVX2_FN static void split_columns(const uint64_t* e, ExtensionColumns& columns,
                                           std::size_t len) {
    split_into_columns(e, columns, len);
  }
  LUMERA_AVX2_FN static void join_columns(const ExtensionColumns& columns, uint64_t* e,
                                          std::size_t len) {
    internal::join_columns(columns, e, len);
  }
  static void extension_wide_stages(uint64_t* x, std::size_t n, const TwiddleTable& twiddles,
                                    int first, int last) {
    int f = first;
    for (; f + 1 < last; f += 2) {
      const uint64_t* t1 = words(twiddles[f]);
      const uint64_t* t2 = words(twiddles[f + 1]);
      if (f + 2 == last) {
        extension_radix4<true>(x, n, t1, t2, std::size_t{1} << f);
      } else {
        extension_radix4<false>(x, n, t1, t2, std::size_t{1} << f);
      }
    }
    if (f < last) extension_stage<true>(x, n, words(twiddles[f]), std::size_t{1} << f);
  }
};

// The powers factor^0 .. factor^(count - 1), Montgomery words.
template <std::size_t kCount>
std::array<uint64_t, kCount> powers_of(uint64_t factor) {
  std::array<uint64_t, kCount> out;
  BFieldElement power = BFieldElement::one();
  for (uint64_t& w : out) {
    w = power.raw();
    power *= BFieldElement::from_raw(factor);
  }
  return out;
}

}  // namespace

void avx2_butterflies_base(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  blocked_butterflies_base<Avx2Kernels>(x, n, twiddles);
}

void avx2_butterflies_extension(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  blocked_butterflies_extension<Avx2Kernels>(x, n, twiddles);
}

LUMERA_AVX2_FN void avx2_multiply_add(uint64_t* out, uint64_t a, const uint64_t* b,
                                      std::size_t len) {
  const V va = set1(a);
  std::size_t j = 0;
  for (; j + 4 <= len; j += 4) store(out + j, add(load(out + j), mul(load(b + j), va)));
  if (j < len) {
    const V lanes = lanes_below(j, len);
    const V o = masked_load(out + j, lanes);
    masked_store(out + j, lanes, add(o, mul(masked_load(b + j, lanes), va)));
  }
}

LUMERA_AVX2_FN void avx2_multiply_add_extension(uint64_t* const out[3], const uint64_t a[3],
                                                const uint64_t* const b[3], std::size_t len) {
  const V a0 = set1(a[0]), a1 = set1(a[1]), a2 = set1(a[2]);
  for (std::size_t j = 0; j < len; j += 4) {
    const V lanes = lanes_below(j, len);
    const V b0 = masked_load(b[0] + j, lanes);
    const V b1 = masked_load(b[1] + j, lanes);
    const V b2 = masked_load(b[2] + j, lanes);
    // The extension product reduced with x^3 = x - 1, as XFieldElement's multiplication.
    const V a1b2 = mul(b2, a1), a2b1 = mul(b1, a2), a2b2 = mul(b2, a2);
    const V r0 = sub(sub(mul(b0, a0), a1b2), a2b1);
    const V r1 = sub(add(add(add(mul(b1, a0), mul(b0, a1)), a1b2), a2b1), a2b2);
    const V r2 = add(add(add(mul(b2, a0), mul(b1, a1)), mul(b0, a2)), a2b2);
    const V r[3] = {r0, r1, r2};
    for (int k = 0; k < 3; ++k) {
      masked_store(out[k] + j, lanes, add(masked_load(out[k] + j, lanes), r[k]));
    }
  }
}

LUMERA_AVX2_FN void avx2_transpose_tile(const uint64_t* tile, uint64_t* const rows[32]) {
  constexpr std::size_t kSide = 32;
  // Four output rows at a time, each written whole before the next four: the rows lie far
  // apart in the list, in the same cache sets.
  for (std::size_t j = 0; j < kSide; j += 4) {
    for (std::size_t c = 0; c < kSide; c += 4) {
      // Four rows of a 4 x 4 block in, its four columns out.
      const uint64_t* const in = tile + c * kSide + j;
      const V r0 = load(in), r1 = load(in + kSide), r2 = load(in + 2 * kSide);
      const V r3 = load(in + 3 * kSide);
      const V t0 = _mm256_unpacklo_epi64(r0, r1), t1 = _mm256_unpackhi_epi64(r0, r1);
      const V t2 = _mm256_unpacklo_epi64(r2, r3), t3 = _mm256_unpackhi_epi64(r2, r3);
      store(rows[j] + c, _mm256_permute2x128_si256(t0, t2, 0x20));
      store(rows[j + 1] + c, _mm256_permute2x128_si256(t1, t3, 0x20));
      store(rows[j + 2] + c, _mm256_permute2x128_si256(t0, t2, 0x31));
      store(rows[j + 3] + c, _mm256_permute2x128_si256(t1, t3, 0x31));
    }
  }
}

LUMERA_AVX2_FN void avx2_scale(uint64_t* x, std::size_t len, uint64_t factor) {
  const V f = set1(factor);
  std::size_t j = 0;
  for (; j + 4 <= len; j += 4) store(x + j, mul(load(x + j), f));
  for (; j < len; ++j)
    x[j] = (BFieldElement::from_raw(x[j]) * BFieldElement::from_raw(factor)).raw();
}

LUMERA_AVX2_FN void avx2_scale_by_powers(const uint64_t* in, uint64_t* out, std::size_t n,
                                         uint64_t factor) {
  // Four chains of four lanes, words k .. k + 15, each stepping by factor^16.
  const std::array<uint64_t, 17> start = powers_of<17>(factor);
  const V step = set1(start[16]);
  V power[4];
  for (int c = 0; c < 4; ++c) power[c] = load(start.data() + 4 * c);
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    for (int c = 0; c < 4; ++c) {
      store(out + k + 4 * c, mul(load(in + k + 4 * c), power[c]));
      power[c] = mul(power[c], step);
    }
  }
  for (int c = 0; c < 4 && k + 4 * c < n; ++c) {
    const V lanes = lanes_below(k + 4 * c, n);
    masked_store(out + k + 4 * c, lanes, mul(masked_load(in + k + 4 * c, lanes), power[c]));
  }
}

LUMERA_AVX2_FN void avx2_scale_by_powers_extension(const uint64_t* in, uint64_t* out, std::size_t n,
                                                   uint64_t factor) {
  // Two chains of four elements, elements k .. k + 7, each stepping by factor^8; the powers of
  // four elements are spread over their 12 words as the extension stages spread twiddles.
  const std::array<uint64_t, 9> start = powers_of<9>(factor);
  const V step = set1(start[8]);
  const V spread[3] = {spread_index(0), spread_index(1), spread_index(2)};
  V power[2] = {load(start.data()), load(start.data() + 4)};
  const std::size_t n_words = 3 * n;
  std::size_t w = 0;
  for (; w + 24 <= n_words; w += 24) {
    for (int c = 0; c < 2; ++c) {
      for (int v = 0; v < 3; ++v) {
        const std::size_t o = w + 12 * c + 4 * v;
        store(out + o, mul(load(in + o), _mm256_permutevar8x32_epi32(power[c], spread[v])));
      }
      power[c] = mul(power[c], step);
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (int v = 0; v < 3; ++v) {
      const std::size_t o = w + 12 * c + 4 * v;
      if (o >= n_words) return;
      const V lanes = lanes_below(o, n_words);
      masked_store(
          out + o, lanes,
          mul(masked_load(in + o, lanes), _mm256_permutevar8x32_epi32(power[c], spread[v])));
    }
  }
}

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
