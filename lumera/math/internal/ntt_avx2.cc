#include "lumera/math/internal/ntt_avx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>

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

// All ones where a < b as unsigned words: signed order of the words with their top bits flipped.
LUMERA_AVX2 V less(V a, V b) {
  const V sign = set1(kSign);
  return _mm256_cmpgt_epi64(_mm256_xor_si256(b, sign), _mm256_xor_si256(a, sign));
}

LUMERA_AVX2 V add(V a, V b) {
  // a + b if a < p - b, else a - (p - b), as the scalar addition.
  const V p = set1(kP);
  const V t = _mm256_sub_epi64(p, b);
  const V d = _mm256_sub_epi64(a, t);
  return _mm256_add_epi64(d, _mm256_and_si256(less(a, t), p));
}

LUMERA_AVX2 V sub(V a, V b) {
  const V d = _mm256_sub_epi64(a, b);
  return _mm256_add_epi64(d, _mm256_and_si256(less(a, b), set1(kP)));
}

// Montgomery product: the 128-bit product from four 32x32-bit products, then the same REDC as
// BFieldElement::montyred.
LUMERA_AVX2 V mul(V a, V b) {
  const V low32 = set1(kEpsilon);
  const V a_hi = _mm256_srli_epi64(a, 32);
  const V b_hi = _mm256_srli_epi64(b, 32);
  const V ll = _mm256_mul_epu32(a, b);
  const V lh = _mm256_mul_epu32(a, b_hi);
  const V hl = _mm256_mul_epu32(a_hi, b);
  const V hh = _mm256_mul_epu32(a_hi, b_hi);
  // Neither sum overflows: (2^32 - 1)^2 + 2^32 - 1 < 2^64.
  const V mid = _mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32));
  const V mid2 = _mm256_add_epi64(hl, _mm256_and_si256(mid, low32));
  const V lo = _mm256_blend_epi32(ll, _mm256_slli_epi64(mid2, 32), 0xAA);
  const V hi = _mm256_add_epi64(
      hh, _mm256_add_epi64(_mm256_srli_epi64(mid, 32), _mm256_srli_epi64(mid2, 32)));
  // REDC: a = lo + (lo << 32) with carry e; b = a - (a >> 32) - e; r = hi - b, minus 2^32 - 1
  // on borrow. The carry and the borrow come as all-ones masks, so they are added.
  const V s = _mm256_add_epi64(lo, _mm256_slli_epi64(lo, 32));
  const V t = _mm256_add_epi64(_mm256_sub_epi64(s, _mm256_srli_epi64(s, 32)), less(s, lo));
  const V r = _mm256_sub_epi64(hi, t);
  return _mm256_sub_epi64(r, _mm256_and_si256(less(hi, t), low32));
}

// (u, v) <- (u + w v, u - w v); both are read before either is written.
LUMERA_AVX2 void butterfly(V& u, V& v, V w) {
  const V wv = mul(v, w);
  const V uu = u;
  u = add(uu, wv);
  v = sub(uu, wv);
}

// Stages 0 to 2 over every 8 consecutive words of x[0, len), in two vectors A (words 0..3) and
// B (4..7): stage 0 pairs words 0, 4, 2, 6 with 1, 5, 3, 7 (twiddle t0[0]), stage 1 pairs 0, 1,
// 4, 5 with 2, 3, 6, 7 (twiddles t1[0], t1[1], t1[0], t1[1]), stage 2 pairs A with B.
LUMERA_AVX2_FN void first_three_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles) {
  const V w0 = set1(twiddles[0][0].raw());
  const uint64_t t10 = twiddles[1][0].raw(), t11 = twiddles[1][1].raw();
  const V w1 = _mm256_setr_epi64x(static_cast<long long>(t10), static_cast<long long>(t11),
                                  static_cast<long long>(t10), static_cast<long long>(t11));
  const V w2 = load(words(twiddles[2]));
  for (std::size_t i = 0; i < len; i += 8) {
    V a = load(x + i), b = load(x + i + 4);
    V lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
    butterfly(lo, hi, w0);
    a = _mm256_unpacklo_epi64(lo, hi);
    b = _mm256_unpackhi_epi64(lo, hi);
    lo = _mm256_permute2x128_si256(a, b, 0x20);
    hi = _mm256_permute2x128_si256(a, b, 0x31);
    butterfly(lo, hi, w1);
    a = _mm256_permute2x128_si256(lo, hi, 0x20);
    b = _mm256_permute2x128_si256(lo, hi, 0x31);
    butterfly(a, b, w2);
    store(x + i, a);
    store(x + i + 4, b);
  }
}

// Stage f (m = 2^f >= 4) over x[0, len).
LUMERA_AVX2_FN void radix2_stage(uint64_t* x, std::size_t len, const uint64_t* t, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 2 * m) {
    uint64_t* lo = x + s;
    uint64_t* hi = x + s + m;
    for (std::size_t j = 0; j < m; j += 4) {
      V u = load(lo + j), v = load(hi + j);
      butterfly(u, v, load(t + j));
      store(lo + j, u);
      store(hi + j, v);
    }
  }
}

// Stages f and f + 1 (m = 2^f >= 4) in one sweep over x[0, len).
LUMERA_AVX2_FN void radix4_stages(uint64_t* x, std::size_t len, const uint64_t* t1,
                                  const uint64_t* t2, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 4 * m) {
    uint64_t* q0 = x + s;
    uint64_t* q1 = q0 + m;
    uint64_t* q2 = q1 + m;
    uint64_t* q3 = q2 + m;
    for (std::size_t j = 0; j < m; j += 4) {
      V a = load(q0 + j), b = load(q1 + j), c = load(q2 + j), d = load(q3 + j);
      const V w1 = load(t1 + j);
      butterfly(a, b, w1);
      butterfly(c, d, w1);
      butterfly(a, c, load(t2 + j));
      butterfly(b, d, load(t2 + m + j));
      store(q0 + j, a);
      store(q1 + j, b);
      store(q2 + j, c);
      store(q3 + j, d);
    }
  }
}

// Stages [first, last) with m >= 4 over x[0, len), two at a time.
LUMERA_AVX2_FN void wide_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles,
                                int first, int last) {
  int f = first;
  for (; f + 1 < last; f += 2) {
    radix4_stages(x, len, words(twiddles[f]), words(twiddles[f + 1]), std::size_t{1} << f);
  }
  if (f < last) radix2_stage(x, len, words(twiddles[f]), std::size_t{1} << f);
}

// Blocks of 2^13 words (64 KiB) take all their stages while they sit in the core's cache.
constexpr int kBlockLog = 13;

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
        butterfly(u, v, _mm256_permutevar8x32_epi32(w4, spread[k]));
        store(lo + 3 * j + 4 * k, u);
        store(hi + 3 * j + 4 * k, v);
      }
    }
  }
}

// Stages f and f + 1 (m >= 4 elements) in one sweep over elements [0, len).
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
      for (int k = 0; k < 3; ++k) {
        const std::size_t o = 3 * j + 4 * k;
        V a = load(q0 + o), b = load(q1 + o), c = load(q2 + o), d = load(q3 + o);
        const V v1 = _mm256_permutevar8x32_epi32(w1, spread[k]);
        butterfly(a, b, v1);
        butterfly(c, d, v1);
        butterfly(a, c, _mm256_permutevar8x32_epi32(w2, spread[k]));
        butterfly(b, d, _mm256_permutevar8x32_epi32(w3, spread[k]));
        store(q0 + o, a);
        store(q1 + o, b);
        store(q2 + o, c);
        store(q3 + o, d);
      }
    }
  }
}

}  // namespace

LUMERA_AVX2_FN void avx2_butterflies_base(uint64_t* x, std::size_t n,
                                          const TwiddleTable& twiddles) {
  // As the AVX-512 kernel: blocks of 2^13 words take their inner stages in the first-level
  // cache, super-blocks of 2^17 words the middle stages in the second-level cache, and only the
  // outermost stages sweep the whole list, with even stage counts where possible.
  constexpr int kSuperBlockLog = 17;
  const int n_stages = static_cast<int>(twiddles.size());
  int block_log = std::min(n_stages, kBlockLog);
  int super_log = std::min(n_stages, kSuperBlockLog);
  if ((super_log - block_log) % 2 == 1 && block_log > 4) --block_log;
  if ((n_stages - super_log) % 2 == 1 && super_log - block_log >= 2) --super_log;
  const std::size_t block = std::size_t{1} << block_log;
  const std::size_t super_block = std::size_t{1} << super_log;
  for (std::size_t sb = 0; sb < n; sb += super_block) {
    for (std::size_t b = sb; b < sb + super_block; b += block) {
      first_three_stages(x + b, block, twiddles);
      wide_stages(x + b, block, twiddles, 3, block_log);
    }
    wide_stages(x + sb, super_block, twiddles, block_log, super_log);
  }
  wide_stages(x, n, twiddles, super_log, n_stages);
}

LUMERA_AVX2_FN void avx2_butterflies_extension(uint64_t* x, std::size_t n,
                                               const TwiddleTable& twiddles) {
  // Blocks of 2^11 elements (48 KiB) are split into their three coefficient columns, take
  // their inner stages as base-field lists, and are put back together; the wide stages then
  // run on the interleaved list.
  constexpr int kExtensionBlockLog = 11;
  const int n_stages = static_cast<int>(twiddles.size());
  const int block_log = std::min(n_stages, kExtensionBlockLog);
  const std::size_t block = std::size_t{1} << block_log;
  alignas(32) uint64_t columns[3][std::size_t{1} << kExtensionBlockLog];
  for (std::size_t b = 0; b < n; b += block) {
    uint64_t* e = x + 3 * b;
    for (std::size_t i = 0; i < block; ++i) {
      columns[0][i] = e[3 * i];
      columns[1][i] = e[3 * i + 1];
      columns[2][i] = e[3 * i + 2];
    }
    for (auto& column : columns) {
      first_three_stages(column, block, twiddles);
      wide_stages(column, block, twiddles, 3, block_log);
    }
    for (std::size_t i = 0; i < block; ++i) {
      e[3 * i] = columns[0][i];
      e[3 * i + 1] = columns[1][i];
      e[3 * i + 2] = columns[2][i];
    }
  }
  int f = block_log;
  for (; f + 1 < n_stages; f += 2) {
    extension_radix4(x, n, words(twiddles[f]), words(twiddles[f + 1]), std::size_t{1} << f);
  }
  if (f < n_stages) extension_stage(x, n, words(twiddles[f]), std::size_t{1} << f);
}

LUMERA_AVX2_FN void avx2_scale(uint64_t* x, std::size_t len, uint64_t factor) {
  const V f = set1(factor);
  std::size_t j = 0;
  for (; j + 4 <= len; j += 4) store(x + j, mul(load(x + j), f));
  for (; j < len; ++j)
    x[j] = (BFieldElement::from_raw(x[j]) * BFieldElement::from_raw(factor)).raw();
}

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
