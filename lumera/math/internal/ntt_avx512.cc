#include "lumera/math/internal/ntt_avx512.h"

#if defined(__x86_64__)

// GCC 12 flags the deliberately undefined pass-through operand inside its own AVX-512
// intrinsics once they are inlined here; the warning concerns the compiler's header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <array>

#include "lumera/math/internal/ntt_blocking.h"

// The kernels are compiled for AVX-512 function by function, so the rest of the library keeps
// the baseline instruction set; callers check the SIMD level first.
#define LUMERA_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl"), always_inline)) inline
#define LUMERA_AVX512_FN __attribute__((target("avx512f,avx512dq,avx512vl")))

namespace lumera::math::internal {
namespace {

constexpr uint64_t kP = BFieldElement::kP;
constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p

const uint64_t* words(const std::vector<BFieldElement>& stage) {
  return reinterpret_cast<const uint64_t*>(stage.data());
}

LUMERA_AVX512 __m512i add(__m512i a, __m512i b) {
  // a + b if a < p - b, else a - (p - b), as the scalar addition.
  const __m512i p = _mm512_set1_epi64(static_cast<int64_t>(kP));
  const __m512i t = _mm512_sub_epi64(p, b);
  const __m512i d = _mm512_sub_epi64(a, t);
  return _mm512_mask_add_epi64(d, _mm512_cmplt_epu64_mask(a, t), d, p);
}

LUMERA_AVX512 __m512i sub(__m512i a, __m512i b) {
  const __m512i p = _mm512_set1_epi64(static_cast<int64_t>(kP));
  const __m512i d = _mm512_sub_epi64(a, b);
  return _mm512_mask_add_epi64(d, _mm512_cmplt_epu64_mask(a, b), d, p);
}

// Montgomery product: the 128-bit product from four 32x32-bit products, then the same REDC as
// BFieldElement::montyred.
LUMERA_AVX512 __m512i mul(__m512i a, __m512i b) {
  const __m512i low32 = _mm512_set1_epi64(static_cast<int64_t>(kEpsilon));
  const __m512i a_hi = _mm512_srli_epi64(a, 32);
  const __m512i b_hi = _mm512_srli_epi64(b, 32);
  const __m512i ll = _mm512_mul_epu32(a, b);
  const __m512i lh = _mm512_mul_epu32(a, b_hi);
  const __m512i hl = _mm512_mul_epu32(a_hi, b);
  const __m512i hh = _mm512_mul_epu32(a_hi, b_hi);
  // Neither sum overflows: (2^32 - 1)^2 + 2^32 - 1 < 2^64.
  const __m512i mid = _mm512_add_epi64(lh, _mm512_srli_epi64(ll, 32));
  const __m512i mid2 = _mm512_add_epi64(hl, _mm512_and_si512(mid, low32));
  const __m512i lo = _mm512_or_si512(_mm512_slli_epi64(mid2, 32), _mm512_and_si512(ll, low32));
  const __m512i hi = _mm512_add_epi64(
      hh, _mm512_add_epi64(_mm512_srli_epi64(mid, 32), _mm512_srli_epi64(mid2, 32)));
  // REDC: a = lo + (lo << 32) with carry e; b = a - (a >> 32) - e; r = hi - b, minus 2^32 - 1
  // on borrow.
  const __m512i s = _mm512_add_epi64(lo, _mm512_slli_epi64(ll, 32));
  const __mmask8 carry = _mm512_cmplt_epu64_mask(s, lo);
  __m512i t = _mm512_sub_epi64(s, _mm512_srli_epi64(s, 32));
  t = _mm512_mask_sub_epi64(t, carry, t, _mm512_set1_epi64(1));
  const __m512i r = _mm512_sub_epi64(hi, t);
  return _mm512_mask_sub_epi64(r, _mm512_cmplt_epu64_mask(hi, t), r, low32);
}

// (u, v) <- (u + w v, u - w v); both are read before either is written.
LUMERA_AVX512 void butterfly(__m512i& u, __m512i& v, __m512i w) {
  const __m512i wv = mul(v, w);
  const __m512i uu = u;
  u = add(uu, wv);
  v = sub(uu, wv);
}

LUMERA_AVX512 __m512i load(const uint64_t* p) { return _mm512_loadu_si512(p); }
LUMERA_AVX512 void store(uint64_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Lane orders for the stages of half-size m = 1, 2, 4 inside 16 consecutive words held in two
// vectors: lane L is butterfly (group L / m, offset L % m), whose low word is word
// (L / m) * 2m + L % m and whose high word lies m further. `gather_*` index the pair (A, B) as
// permutex2var does (8 and up select B); `scatter_*` put the results back.
struct LaneOrder {
  alignas(64) std::array<int64_t, 8> gather_lo, gather_hi, scatter_a, scatter_b;
  std::array<int, 8> twiddle;  // the twiddle index j = L % m of each lane
};

constexpr LaneOrder lane_order(int m) {
  LaneOrder o{};
  std::array<int64_t, 16> source{};  // word -> lane of lo (0..7) or hi (8..15)
  for (int lane = 0; lane < 8; ++lane) {
    const int lo = (lane / m) * 2 * m + lane % m;
    o.gather_lo[lane] = lo;
    o.gather_hi[lane] = lo + m;
    o.twiddle[lane] = lane % m;
    source[lo] = lane;
    source[lo + m] = 8 + lane;
  }
  for (int w = 0; w < 8; ++w) {
    o.scatter_a[w] = source[w];
    o.scatter_b[w] = source[8 + w];
  }
  return o;
}

constexpr LaneOrder kOrders[3] = {lane_order(1), lane_order(2), lane_order(4)};

LUMERA_AVX512 __m512i index_vector(const std::array<int64_t, 8>& idx) {
  return _mm512_loadu_si512(idx.data());
}

// Stages 0 to 3 over kGroups groups of 16 consecutive words from x, each in two vectors. Each
// stage waits on the one before, so the groups go through side by side, step by step.
template <int kGroups>
LUMERA_AVX512 void four_stages_of_groups(uint64_t* x, const __m512i (&gather_lo)[3],
                                         const __m512i (&gather_hi)[3],
                                         const __m512i (&scatter_a)[3],
                                         const __m512i (&scatter_b)[3], const __m512i (&tw)[4]) {
  __m512i a[kGroups], b[kGroups], lo[kGroups], hi[kGroups];
  for (int k = 0; k < kGroups; ++k) {
    a[k] = load(x + 16 * k);
    b[k] = load(x + 16 * k + 8);
  }
  for (int s = 0; s < 3; ++s) {
    for (int k = 0; k < kGroups; ++k) {
      lo[k] = _mm512_permutex2var_epi64(a[k], gather_lo[s], b[k]);
      hi[k] = _mm512_permutex2var_epi64(a[k], gather_hi[s], b[k]);
    }
    for (int k = 0; k < kGroups; ++k) butterfly(lo[k], hi[k], tw[s]);
    for (int k = 0; k < kGroups; ++k) {
      a[k] = _mm512_permutex2var_epi64(lo[k], scatter_a[s], hi[k]);
      b[k] = _mm512_permutex2var_epi64(lo[k], scatter_b[s], hi[k]);
    }
  }
  for (int k = 0; k < kGroups; ++k) butterfly(a[k], b[k], tw[3]);
  for (int k = 0; k < kGroups; ++k) {
    store(x + 16 * k, a[k]);
    store(x + 16 * k + 8, b[k]);
  }
}

// Stages 0 to 3 over every 16 consecutive words of x[0, len), two groups at a time.
LUMERA_AVX512_FN void first_four_stages(uint64_t* x, std::size_t len,
                                        const TwiddleTable& twiddles) {
  __m512i gather_lo[3], gather_hi[3], scatter_a[3], scatter_b[3], tw[4];
  for (int s = 0; s < 3; ++s) {
    gather_lo[s] = index_vector(kOrders[s].gather_lo);
    gather_hi[s] = index_vector(kOrders[s].gather_hi);
    scatter_a[s] = index_vector(kOrders[s].scatter_a);
    scatter_b[s] = index_vector(kOrders[s].scatter_b);
    alignas(64) uint64_t t[8];
    for (int lane = 0; lane < 8; ++lane) t[lane] = twiddles[s][kOrders[s].twiddle[lane]].raw();
    tw[s] = _mm512_load_si512(t);
  }
  tw[3] = load(words(twiddles[3]));
  std::size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    four_stages_of_groups<2>(x + i, gather_lo, gather_hi, scatter_a, scatter_b, tw);
  }
  if (i < len) four_stages_of_groups<1>(x + i, gather_lo, gather_hi, scatter_a, scatter_b, tw);
}

// Stage f (m = 2^f >= 8) over x[0, len).
LUMERA_AVX512_FN void radix2_stage(uint64_t* x, std::size_t len, const uint64_t* t, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 2 * m) {
    uint64_t* lo = x + s;
    uint64_t* hi = x + s + m;
    for (std::size_t j = 0; j < m; j += 8) {
      __m512i u = load(lo + j), v = load(hi + j);
      butterfly(u, v, load(t + j));
      store(lo + j, u);
      store(hi + j, v);
    }
  }
}

// Stages f and f + 1 (m = 2^f >= 16) in one sweep over x[0, len). The second stage's
// butterflies wait on the first's, so two groups of eight words are interleaved step by step.
LUMERA_AVX512_FN void radix4_stages(uint64_t* x, std::size_t len, const uint64_t* t1,
                                    const uint64_t* t2, std::size_t m) {
  for (std::size_t s = 0; s < len; s += 4 * m) {
    uint64_t* q0 = x + s;
    uint64_t* q1 = q0 + m;
    uint64_t* q2 = q1 + m;
    uint64_t* q3 = q2 + m;
    for (std::size_t j = 0; j < m; j += 16) {
      __m512i a[2], b[2], c[2], d[2];
      for (int k = 0; k < 2; ++k) {
        a[k] = load(q0 + j + 8 * k);
        b[k] = load(q1 + j + 8 * k);
        c[k] = load(q2 + j + 8 * k);
        d[k] = load(q3 + j + 8 * k);
      }
      for (int k = 0; k < 2; ++k) {
        const __m512i w1 = load(t1 + j + 8 * k);
        butterfly(a[k], b[k], w1);
        butterfly(c[k], d[k], w1);
      }
      for (int k = 0; k < 2; ++k) {
        butterfly(a[k], c[k], load(t2 + j + 8 * k));
        butterfly(b[k], d[k], load(t2 + m + j + 8 * k));
      }
      for (int k = 0; k < 2; ++k) {
        store(q0 + j + 8 * k, a[k]);
        store(q1 + j + 8 * k, b[k]);
        store(q2 + j + 8 * k, c[k]);
        store(q3 + j + 8 * k, d[k]);
      }
    }
  }
}

// Stages [first, last) with m >= 16 over x[0, len), two at a time.
LUMERA_AVX512_FN void paired_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles,
                                    int first, int last) {
  int f = first;
  for (; f + 1 < last; f += 2) {
    radix4_stages(x, len, words(twiddles[f]), words(twiddles[f + 1]), std::size_t{1} << f);
  }
  if (f < last) radix2_stage(x, len, words(twiddles[f]), std::size_t{1} << f);
}

// ---- extension field: three words per element ----------------------------------------------

// The twiddles of 8 consecutive elements spread over their 24 words: vector k lane L takes
// twiddle (8k + L) / 3.
struct ExtensionSpread {
  alignas(64) std::array<int64_t, 8> idx[3];
};
constexpr ExtensionSpread extension_spread() {
  ExtensionSpread s{};
  for (int k = 0; k < 3; ++k)
    for (int lane = 0; lane < 8; ++lane) s.idx[k][lane] = (8 * k + lane) / 3;
  return s;
}
constexpr ExtensionSpread kSpread = extension_spread();

// Stage f (m >= 8 elements) over elements [0, len) of an interleaved list.
LUMERA_AVX512_FN void extension_stage(uint64_t* x, std::size_t len, const uint64_t* t,
                                      std::size_t m) {
  const __m512i s0 = index_vector(kSpread.idx[0]);
  const __m512i s1 = index_vector(kSpread.idx[1]);
  const __m512i s2 = index_vector(kSpread.idx[2]);
  for (std::size_t s = 0; s < len; s += 2 * m) {
    uint64_t* lo = x + 3 * s;
    uint64_t* hi = x + 3 * (s + m);
    for (std::size_t j = 0; j < m; j += 8) {
      const __m512i w8 = load(t + j);
      const __m512i w[3] = {_mm512_permutexvar_epi64(s0, w8), _mm512_permutexvar_epi64(s1, w8),
                            _mm512_permutexvar_epi64(s2, w8)};
      for (int k = 0; k < 3; ++k) {
        __m512i u = load(lo + 3 * j + 8 * k), v = load(hi + 3 * j + 8 * k);
        butterfly(u, v, w[k]);
        store(lo + 3 * j + 8 * k, u);
        store(hi + 3 * j + 8 * k, v);
      }
    }
  }
}

// Stages f and f + 1 (m >= 8 elements) in one sweep over elements [0, len). The three vectors
// of eight elements' words go through it side by side, step by step, as independent chains.
LUMERA_AVX512_FN void extension_radix4(uint64_t* x, std::size_t len, const uint64_t* t1,
                                       const uint64_t* t2, std::size_t m) {
  const __m512i spread[3] = {index_vector(kSpread.idx[0]), index_vector(kSpread.idx[1]),
                             index_vector(kSpread.idx[2])};
  for (std::size_t s = 0; s < len; s += 4 * m) {
    uint64_t* q0 = x + 3 * s;
    uint64_t* q1 = q0 + 3 * m;
    uint64_t* q2 = q1 + 3 * m;
    uint64_t* q3 = q2 + 3 * m;
    for (std::size_t j = 0; j < m; j += 8) {
      const __m512i w1 = load(t1 + j), w2 = load(t2 + j), w3 = load(t2 + m + j);
      __m512i a[3], b[3], c[3], d[3];
      for (int k = 0; k < 3; ++k) {
        const std::size_t o = 3 * j + 8 * k;
        a[k] = load(q0 + o);
        b[k] = load(q1 + o);
        c[k] = load(q2 + o);
        d[k] = load(q3 + o);
      }
      for (int k = 0; k < 3; ++k) {
        const __m512i v1 = _mm512_permutexvar_epi64(spread[k], w1);
        butterfly(a[k], b[k], v1);
        butterfly(c[k], d[k], v1);
      }
      for (int k = 0; k < 3; ++k) {
        butterfly(a[k], c[k], _mm512_permutexvar_epi64(spread[k], w2));
        butterfly(b[k], d[k], _mm512_permutexvar_epi64(spread[k], w3));
      }
      for (int k = 0; k < 3; ++k) {
        const std::size_t o = 3 * j + 8 * k;
        store(q0 + o, a[k]);
        store(q1 + o, b[k]);
        store(q2 + o, c[k]);
        store(q3 + o, d[k]);
      }
    }
  }
}

// The kernel set of the shared blocking (ntt_blocking.h). The words stay canonical between
// stages, so the end of the transform needs nothing more.
struct Avx512Kernels {
  static constexpr int kFirstStages = 4;
  static void first_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles,
                           bool /*ends*/) {
    first_four_stages(x, len, twiddles);
  }
  static void wide_stages(uint64_t* x, std::size_t len, const TwiddleTable& twiddles, int first,
                          int last, bool /*ends*/) {
    paired_stages(x, len, twiddles, first, last);
  }
  LUMERA_AVX512_FN static void split_columns(const uint64_t* e, ExtensionColumns& columns,
                                             std::size_t len) {
    split_into_columns(e, columns, len);
  }
  LUMERA_AVX512_FN static void join_columns(const ExtensionColumns& columns, uint64_t* e,
                                            std::size_t len) {
    internal::join_columns(columns, e, len);
  }
  static void extension_wide_stages(uint64_t* x, std::size_t n, const TwiddleTable& twiddles,
                                    int first, int last) {
    int f = first;
    for (; f + 1 < last; f += 2) {
      extension_radix4(x, n, words(twiddles[f]), words(twiddles[f + 1]), std::size_t{1} << f);
    }
    if (f < last) extension_stage(x, n, words(twiddles[f]), std::size_t{1} << f);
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

// The lanes of words j .. j + 7 that are below len.
LUMERA_AVX512 __mmask8 lanes_below(std::size_t j, std::size_t len) {
  return len - j >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << (len - j)) - 1);
}

}  // namespace

void avx512_butterflies_base(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  blocked_butterflies_base<Avx512Kernels>(x, n, twiddles);
}

void avx512_butterflies_extension(uint64_t* x, std::size_t n, const TwiddleTable& twiddles) {
  blocked_butterflies_extension<Avx512Kernels>(x, n, twiddles);
}

LUMERA_AVX512_FN void avx512_multiply_add(uint64_t* out, uint64_t a, const uint64_t* b,
                                          std::size_t len) {
  const __m512i va = _mm512_set1_epi64(static_cast<int64_t>(a));
  std::size_t j = 0;
  for (; j + 8 <= len; j += 8) store(out + j, add(load(out + j), mul(va, load(b + j))));
  if (j < len) {
    const __mmask8 tail = static_cast<__mmask8>((1u << (len - j)) - 1);
    const __m512i o = _mm512_maskz_loadu_epi64(tail, out + j);
    const __m512i v = _mm512_maskz_loadu_epi64(tail, b + j);
    _mm512_mask_storeu_epi64(out + j, tail, add(o, mul(va, v)));
  }
}

LUMERA_AVX512_FN void avx512_multiply_add_extension(uint64_t* const out[3], const uint64_t a[3],
                                                    const uint64_t* const b[3], std::size_t len) {
  const __m512i a0 = _mm512_set1_epi64(static_cast<int64_t>(a[0]));
  const __m512i a1 = _mm512_set1_epi64(static_cast<int64_t>(a[1]));
  const __m512i a2 = _mm512_set1_epi64(static_cast<int64_t>(a[2]));
  for (std::size_t j = 0; j < len; j += 8) {
    const __mmask8 lanes =
        len - j >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << (len - j)) - 1);
    const __m512i b0 = _mm512_maskz_loadu_epi64(lanes, b[0] + j);
    const __m512i b1 = _mm512_maskz_loadu_epi64(lanes, b[1] + j);
    const __m512i b2 = _mm512_maskz_loadu_epi64(lanes, b[2] + j);
    // The extension product reduced with x^3 = x - 1, as XFieldElement's multiplication.
    const __m512i a1b2 = mul(a1, b2), a2b1 = mul(a2, b1), a2b2 = mul(a2, b2);
    const __m512i r0 = sub(sub(mul(a0, b0), a1b2), a2b1);
    const __m512i r1 = sub(add(add(add(mul(a0, b1), mul(a1, b0)), a1b2), a2b1), a2b2);
    const __m512i r2 = add(add(add(mul(a0, b2), mul(a1, b1)), mul(a2, b0)), a2b2);
    const __m512i r[3] = {r0, r1, r2};
    for (int k = 0; k < 3; ++k) {
      const __m512i o = _mm512_maskz_loadu_epi64(lanes, out[k] + j);
      _mm512_mask_storeu_epi64(out[k] + j, lanes, add(o, r[k]));
    }
  }
}

LUMERA_AVX512_FN void avx512_scale(uint64_t* x, std::size_t len, uint64_t factor) {
  const __m512i f = _mm512_set1_epi64(static_cast<int64_t>(factor));
  std::size_t j = 0;
  for (; j + 8 <= len; j += 8) store(x + j, mul(load(x + j), f));
  if (j < len) {
    const __mmask8 tail = static_cast<__mmask8>((1u << (len - j)) - 1);
    _mm512_mask_storeu_epi64(x + j, tail, mul(_mm512_maskz_loadu_epi64(tail, x + j), f));
  }
}

LUMERA_AVX512_FN void avx512_scale_by_powers(const uint64_t* in, uint64_t* out, std::size_t n,
                                             uint64_t factor) {
  // Four chains of eight lanes, words k .. k + 31, each stepping by factor^32.
  const std::array<uint64_t, 33> start = powers_of<33>(factor);
  const __m512i step = _mm512_set1_epi64(static_cast<int64_t>(start[32]));
  __m512i power[4];
  for (int c = 0; c < 4; ++c) power[c] = load(start.data() + 8 * c);
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    for (int c = 0; c < 4; ++c) {
      store(out + k + 8 * c, mul(load(in + k + 8 * c), power[c]));
      power[c] = mul(power[c], step);
    }
  }
  for (int c = 0; c < 4 && k + 8 * c < n; ++c) {
    const __mmask8 lanes = lanes_below(k + 8 * c, n);
    _mm512_mask_storeu_epi64(out + k + 8 * c, lanes,
                             mul(_mm512_maskz_loadu_epi64(lanes, in + k + 8 * c), power[c]));
  }
}

LUMERA_AVX512_FN void avx512_scale_by_powers_extension(const uint64_t* in, uint64_t* out,
                                                       std::size_t n, uint64_t factor) {
  // Two chains of eight elements, elements k .. k + 15, each stepping by factor^16; the powers
  // of eight elements are spread over their 24 words as the extension stages spread twiddles.
  const std::array<uint64_t, 17> start = powers_of<17>(factor);
  const __m512i step = _mm512_set1_epi64(static_cast<int64_t>(start[16]));
  const __m512i spread[3] = {index_vector(kSpread.idx[0]), index_vector(kSpread.idx[1]),
                             index_vector(kSpread.idx[2])};
  __m512i power[2] = {load(start.data()), load(start.data() + 8)};
  const std::size_t n_words = 3 * n;
  std::size_t w = 0;
  for (; w + 48 <= n_words; w += 48) {
    for (int c = 0; c < 2; ++c) {
      for (int v = 0; v < 3; ++v) {
        const std::size_t o = w + 24 * c + 8 * v;
        store(out + o, mul(load(in + o), _mm512_permutexvar_epi64(spread[v], power[c])));
      }
      power[c] = mul(power[c], step);
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (int v = 0; v < 3; ++v) {
      const std::size_t o = w + 24 * c + 8 * v;
      if (o >= n_words) return;
      const __mmask8 lanes = lanes_below(o, n_words);
      _mm512_mask_storeu_epi64(out + o, lanes,
                               mul(_mm512_maskz_loadu_epi64(lanes, in + o),
                                   _mm512_permutexvar_epi64(spread[v], power[c])));
    }
  }
}

}  // namespace lumera::math::internal

#endif  // defined(__x86_64__)
