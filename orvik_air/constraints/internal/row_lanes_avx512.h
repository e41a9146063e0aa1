// Lane types of eight rows side by side for the weighted constraint evaluators, with AVX-512
// (F, DQ, VL, BW, IFMA, VBMI) and BMI2: a base-field value is one __m512i of eight stored
// words. Every function is compiled for those extensions (ORVIK_LANES_AVX512_FN); a caller
// carries the same target and checks the SIMD level first. Plain values, pure functions.
#pragma once

#if defined(__x86_64__)

// First, as it quiets GCC inside <immintrin.h> (see there).
#include "orvik_air/constraints/internal/lane_intrinsics.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/internal/column_rows.h"
#include "orvik_air/constraints/weighted_sum.h"

#define ORVIK_LANES_AVX512_FN \
  __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx512ifma,avx512vbmi,bmi2")))
#define ORVIK_LANES_AVX512 ORVIK_LANES_AVX512_FN __attribute__((always_inline)) inline
#define ORVIK_LANES_AVX512_OUTLINE ORVIK_LANES_AVX512_FN __attribute__((noinline)) inline

namespace orvik_air::constraints::internal::lanes_avx512 {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

inline constexpr std::size_t kLanes = 8;

// Eight base-field elements, each its canonical stored word. The alignment is spelled out:
// outside code compiled for AVX-512, GCC gives __m512i only 16 bytes.
struct alignas(64) B {
  __m512i v;
};
// Eight extension-field elements as their three coefficient planes.
struct X {
  B c[3];
};

namespace detail {

using V = __m512i;

constexpr uint64_t kP = BFieldElement::kP;
constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p, also the low-half mask

ORVIK_LANES_AVX512 V set1(uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }

// x + y (x - y) in the lanes k selects, in x's own register: the merge-masked instruction
// written out, as GCC copies x into a fresh register first at most uses of the intrinsic.
ORVIK_LANES_AVX512 V masked_add(V x, __mmask8 k, V y) {
  asm("vpaddq %[y], %[x], %[x]%{%[k]%}" : [x] "+v"(x) : [y] "v"(y), [k] "Yk"(k));
  return x;
}
ORVIK_LANES_AVX512 V masked_sub(V x, __mmask8 k, V y) {
  asm("vpsubq %[y], %[x], %[x]%{%[k]%}" : [x] "+v"(x) : [y] "v"(y), [k] "Yk"(k));
  return x;
}

ORVIK_LANES_AVX512 V add(V a, V b) {
  // a + b if a < p - b, else a - (p - b), as the scalar addition.
  const V p = set1(kP);
  const V t = _mm512_sub_epi64(p, b);
  const V d = _mm512_sub_epi64(a, t);
  return masked_add(d, _mm512_cmplt_epu64_mask(a, t), p);
}

ORVIK_LANES_AVX512 V sub(V a, V b) {
  const V d = _mm512_sub_epi64(a, b);
  return masked_add(d, _mm512_cmplt_epu64_mask(a, b), set1(kP));
}

// p - a, and 0 for 0.
ORVIK_LANES_AVX512 V neg(V a) {
  return _mm512_maskz_sub_epi64(_mm512_test_epi64_mask(a, a), set1(kP), a);
}

// Montgomery product a * b * 2^-64 mod p, canonical, of canonical words.
// With a = a1 2^32 + a0, b = b1 2^32 + b0 and the 32x32-bit products ll = a0 b0, lh = a0 b1,
// hl = a1 b0, hh = a1 b1, REDC's multiple m of p (m = lo (1 + 2^32) mod 2^64 for the low word
// lo of a b) has m0 = ll mod 2^32 and m1 = T mod 2^32, T = lh + hl + (ll >> 32) + m0, and
// (a b - m p) / 2^64 = x - y, x = hh + (T >> 32), y = m1 (2^32 - 1) + m0, a value in (-p, p):
// a borrow adds p, which modulo 2^64 is subtracting 2^32 - 1. T needs 66 bits; it is summed as
// mid = lh + (ll >> 32) + m0 and mid2 = hl + (mid mod 2^32), both below 2^64.
ORVIK_LANES_AVX512 V mul(V a, V b) {
  const V low32 = set1(kEpsilon);
  const V a_hi = _mm512_srli_epi64(a, 32);
  const V b_hi = _mm512_srli_epi64(b, 32);
  const V ll = _mm512_mul_epu32(a, b);
  const V lh = _mm512_mul_epu32(a, b_hi);
  const V hl = _mm512_mul_epu32(a_hi, b);
  const V hh = _mm512_mul_epu32(a_hi, b_hi);
  const V m0 = _mm512_and_si512(ll, low32);
  const V mid = _mm512_add_epi64(_mm512_add_epi64(lh, _mm512_srli_epi64(ll, 32)), m0);
  const V mid2 = _mm512_add_epi64(hl, _mm512_and_si512(mid, low32));
  const V x = _mm512_add_epi64(
      hh, _mm512_add_epi64(_mm512_srli_epi64(mid, 32), _mm512_srli_epi64(mid2, 32)));
  const V y = _mm512_add_epi64(_mm512_mul_epu32(mid2, low32), m0);
  const V r = _mm512_sub_epi64(x, y);
  return masked_sub(r, _mm512_cmplt_epu64_mask(x, y), low32);
}

// ---- lazy sums of word products with the 52-bit multiply-adds ----
//
// vpmadd52luq / vpmadd52huq add the low / high 52 bits of the 104-bit product of the low 52
// bits of two words. A word a is taken as a = a.lo + a.hi 2^52 (Split52: a.hi < 2^12, a.lo the
// word itself, whose bits above 52 the products ignore) and the other b = b.lo + b.hi 2^40
// (Split40: b.lo < 2^40, b.hi < 2^24). Then
//   a b = a.lo b.lo + a.lo b.hi 2^40 + a.hi b.lo 2^52 + a.hi b.hi 2^92
// where a.hi b.lo < 2^52 and a.hi b.hi < 2^36 need one low half each: six multiply-adds into
// columns of weight 2^0, 2^40, 2^52 and 2^92. Each column grows by less than 2^53 a product.

struct alignas(64) Split52 {
  V lo, hi;
};
struct alignas(64) Split40 {
  V lo, hi;
};

ORVIK_LANES_AVX512 Split52 split52(V a) { return {a, _mm512_srli_epi64(a, 52)}; }
ORVIK_LANES_AVX512 Split40 split40(V b) {
  return {_mm512_and_si512(b, set1((uint64_t{1} << 40) - 1)), _mm512_srli_epi64(b, 40)};
}
ORVIK_LANES_AVX512 Split40 split40(uint64_t b) {
  return {set1(b & ((uint64_t{1} << 40) - 1)), set1(b >> 40)};
}

// sum = c0 + c40 2^40 + c52 2^52 + c92 2^92 of products of stored words (each below p^2);
// the element it stands for has the stored word sum * 2^-64 mod p.
struct alignas(64) Acc {
  V c0, c40, c52, c92;
};

// Products a column takes before fold() must run: (2^40 + 1024 * 2^53) < 2^64 for c52, the
// column that grows most.
inline constexpr uint32_t kFoldAfter = 1024;

ORVIK_LANES_AVX512 Acc zero_acc() {
  const V z = _mm512_setzero_si512();
  return {z, z, z, z};
}

ORVIK_LANES_AVX512 void madd(Acc& s, const Split52& a, const Split40& b) {
  s.c0 = _mm512_madd52lo_epu64(s.c0, a.lo, b.lo);
  s.c52 = _mm512_madd52hi_epu64(s.c52, a.lo, b.lo);
  s.c40 = _mm512_madd52lo_epu64(s.c40, a.lo, b.hi);
  s.c92 = _mm512_madd52hi_epu64(s.c92, a.lo, b.hi);
  s.c52 = _mm512_madd52lo_epu64(s.c52, a.hi, b.lo);
  s.c92 = _mm512_madd52lo_epu64(s.c92, a.hi, b.hi);
}

// Carries each column's bits above the next column's weight into it: afterwards c0 < 2^40,
// c40 < 2^12, c52 < 2^40, and c92 holds the rest. REQUIRES: the sum is below 2^156 (fewer than
// 2^28 products).
ORVIK_LANES_AVX512 void fold(Acc& s) {
  s.c40 = _mm512_add_epi64(s.c40, _mm512_srli_epi64(s.c0, 40));
  s.c0 = _mm512_and_si512(s.c0, set1((uint64_t{1} << 40) - 1));
  s.c52 = _mm512_add_epi64(s.c52, _mm512_srli_epi64(s.c40, 12));
  s.c40 = _mm512_and_si512(s.c40, set1((uint64_t{1} << 12) - 1));
  s.c92 = _mm512_add_epi64(s.c92, _mm512_srli_epi64(s.c52, 40));
  s.c52 = _mm512_and_si512(s.c52, set1((uint64_t{1} << 40) - 1));
}

// The canonical stored word of the sum's element. After fold the sum is lo + hi 2^64 +
// top 2^128 with disjoint bit fields lo = c0 | c40 << 40 | c52 << 52 (c52's low 12 bits),
// hi = c52 >> 12 | c92 << 28 and top = c92 >> 36 < 2^28. As the scalar WideSum does, top 2^128
// is folded into the high word as top (2^32 - 1) (2^128 * 2^-64 = 2^64 = 2^32 - 1 mod p), the
// high word brought below p, and the Montgomery reduction of hi 2^64 + lo ends canonical.
ORVIK_LANES_AVX512 V reduce(Acc s) {
  fold(s);
  const V eps = set1(kEpsilon);
  const V lo = _mm512_ternarylogic_epi64(s.c0, _mm512_slli_epi64(s.c40, 40),
                                         _mm512_slli_epi64(s.c52, 52), 0xFE);
  const V hi = _mm512_or_si512(_mm512_srli_epi64(s.c52, 12), _mm512_slli_epi64(s.c92, 28));
  const V top = _mm512_mul_epu32(_mm512_srli_epi64(s.c92, 36), eps);  // < 2^60
  V h = _mm512_add_epi64(hi, top);
  // On a carry h = 2^64 + h' = h' + (2^32 - 1) with h' < top, which stays below 2^64.
  h = masked_add(h, _mm512_cmplt_epu64_mask(h, top), eps);
  h = _mm512_min_epu64(h, _mm512_sub_epi64(h, set1(kP)));
  // BFieldElement::montyred of h 2^64 + lo, h < p.
  const V a = _mm512_add_epi64(lo, _mm512_slli_epi64(lo, 32));
  V b = _mm512_sub_epi64(a, _mm512_srli_epi64(a, 32));
  b = masked_sub(b, _mm512_cmplt_epu64_mask(a, lo), set1(1));
  const V r = _mm512_sub_epi64(h, b);
  return masked_sub(r, _mm512_cmplt_epu64_mask(h, b), eps);
}

}  // namespace detail

// ---- base field ----

ORVIK_LANES_AVX512 B broadcast(BFieldElement b) { return {detail::set1(b.raw())}; }

ORVIK_LANES_AVX512 B operator+(B a, B b) { return {detail::add(a.v, b.v)}; }
ORVIK_LANES_AVX512 B operator-(B a, B b) { return {detail::sub(a.v, b.v)}; }
ORVIK_LANES_AVX512 B operator*(B a, B b) { return {detail::mul(a.v, b.v)}; }
ORVIK_LANES_AVX512 B operator-(B a) { return {detail::neg(a.v)}; }
ORVIK_LANES_AVX512 B operator+(B a, BFieldElement b) { return a + broadcast(b); }
ORVIK_LANES_AVX512 B operator+(BFieldElement a, B b) { return broadcast(a) + b; }
ORVIK_LANES_AVX512 B operator-(B a, BFieldElement b) { return a - broadcast(b); }
ORVIK_LANES_AVX512 B operator-(BFieldElement a, B b) { return broadcast(a) - b; }
ORVIK_LANES_AVX512 B operator*(B a, BFieldElement b) { return a * broadcast(b); }
ORVIK_LANES_AVX512 B operator*(BFieldElement a, B b) { return broadcast(a) * b; }

// ---- rows of a column-major table ----

// Column j of rows r .. r + 7 lies at first[j * stride + 0 .. 8).
class MainRows : public ColumnRows<BFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  ORVIK_LANES_AVX512 B operator[](std::size_t j) const { return {_mm512_loadu_si512(column(j))}; }
};

namespace detail {
// Word k of lane L of the planes c0, c1, c2 as they lie interleaved: lane L of plane i is word
// 3L + i of the 24. Plane i takes words 3L + i < 16 from the first two vectors (one permute),
// the rest from the third (a second one); interleaving runs the other way.
struct Interleave {
  alignas(64) int64_t gather_first[3][8];  // into (v0, v1)
  alignas(64) int64_t gather_last[3][8];   // into (partial, v2)
  alignas(64) int64_t scatter_first[3][8];
  alignas(64) int64_t scatter_last[3][8];
};

constexpr Interleave make_interleave() {
  Interleave t{};
  for (int i = 0; i < 3; ++i) {
    for (int lane = 0; lane < 8; ++lane) {
      const int w = 3 * lane + i;
      t.gather_first[i][lane] = w < 16 ? w : 0;
      t.gather_last[i][lane] = w < 16 ? lane : 8 + (w - 16);
    }
  }
  // Output vector k (words 8k .. 8k + 7): word w is lane w / 3 of plane w % 3. The first
  // permute takes planes 0 and 1, the second adds plane 2.
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 8; ++j) {
      const int w = 8 * k + j;
      const int plane = w % 3, lane = w / 3;
      t.scatter_first[k][j] = plane == 1 ? 8 + lane : lane;
      t.scatter_last[k][j] = plane == 2 ? 8 + lane : j;
    }
  }
  return t;
}

inline constexpr Interleave kInterleave = make_interleave();

ORVIK_LANES_AVX512 V index(const int64_t (&idx)[8]) { return _mm512_load_si512(idx); }
}  // namespace detail

// The same over extension-field elements, de-interleaving their coefficients.
class AuxRows : public ColumnRows<XFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  ORVIK_LANES_AVX512 X operator[](std::size_t j) const {
    using detail::index;
    using detail::kInterleave;
    const auto* w = reinterpret_cast<const uint64_t*>(column(j));
    const __m512i v0 = _mm512_loadu_si512(w), v1 = _mm512_loadu_si512(w + 8),
                  v2 = _mm512_loadu_si512(w + 16);
    X x;
    for (int i = 0; i < 3; ++i) {
      const __m512i part = _mm512_permutex2var_epi64(v0, index(kInterleave.gather_first[i]), v1);
      x.c[i].v = _mm512_permutex2var_epi64(part, index(kInterleave.gather_last[i]), v2);
    }
    return x;
  }
};

// Writes the eight elements to out[0 .. 8).
ORVIK_LANES_AVX512 void store(const X& x, XFieldElement* out) {
  using detail::index;
  using detail::kInterleave;
  auto* w = reinterpret_cast<uint64_t*>(out);
  for (int k = 0; k < 3; ++k) {
    const __m512i part =
        _mm512_permutex2var_epi64(x.c[0].v, index(kInterleave.scatter_first[k]), x.c[1].v);
    _mm512_storeu_si512(
        w + 8 * k, _mm512_permutex2var_epi64(part, index(kInterleave.scatter_last[k]), x.c[2].v));
  }
}

// ---- heavy operations, out of line ----

namespace detail {

// The matrix of multiplication by w = w0 + w1 x + w2 x^2 modulo x^3 - x + 1: the product's
// coefficient i is sum_j m[i][j] v_j. From the schoolbook product with x^3 = x - 1 and
// x^4 = x^2 - x:
//   c0 = w0 v0 - w2 v1 - w1 v2
//   c1 = w1 v0 + (w0 + w2) v1 + (w1 - w2) v2
//   c2 = w2 v0 + w1 v1 + (w0 + w2) v2
// Entries are canonical words, so every product is of two words below p.
struct ScalarMatrix {
  Split40 m[3][3];
};

ORVIK_LANES_AVX512 ScalarMatrix matrix_of(const XFieldElement& w) {
  const BFieldElement w0 = w.coefficients[0], w1 = w.coefficients[1], w2 = w.coefficients[2];
  const BFieldElement s = w0 + w2;
  const BFieldElement e[3][3] = {{w0, -w2, -w1}, {w1, s, w1 - w2}, {w2, w1, s}};
  ScalarMatrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = split40(e[i][j].raw());
  }
  return m;
}

// acc[i] += sum_j m[i][j] v_j.
ORVIK_LANES_AVX512 void madd_matrix(Acc (&acc)[3], const ScalarMatrix& m, const X& v) {
  const Split52 a[3] = {split52(v.c[0].v), split52(v.c[1].v), split52(v.c[2].v)};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) madd(acc[i], a[j], m.m[i][j]);
  }
}

}  // namespace detail

// a * b.
ORVIK_LANES_AVX512_OUTLINE X extension_product(const X& a, const X& b) {
  using namespace detail;
  // The matrix of b (as matrix_of), in lanes: -b1, -b2, b0 + b2 and b1 - b2 as words below p.
  const V b0 = b.c[0].v, b1 = b.c[1].v, b2 = b.c[2].v;
  const V nb1 = _mm512_sub_epi64(set1(kP), b1), nb2 = _mm512_sub_epi64(set1(kP), b2);
  const Split52 s = split52(add(b0, b2));
  const Split52 m[3][3] = {{split52(b0), split52(nb2), split52(nb1)},
                           {split52(b1), s, split52(sub(b1, b2))},
                           {split52(b2), split52(b1), s}};
  const Split40 x[3] = {split40(a.c[0].v), split40(a.c[1].v), split40(a.c[2].v)};
  X r;
  for (int i = 0; i < 3; ++i) {
    Acc acc = zero_acc();
    for (int j = 0; j < 3; ++j) madd(acc, m[i][j], x[j]);
    r.c[i].v = reduce(acc);
  }
  return r;
}

ORVIK_LANES_AVX512_OUTLINE X extension_product(const X& a, const XFieldElement& b) {
  using namespace detail;
  const ScalarMatrix m = matrix_of(b);
  Acc acc[3] = {zero_acc(), zero_acc(), zero_acc()};
  madd_matrix(acc, m, a);
  return {{{reduce(acc[0])}, {reduce(acc[1])}, {reduce(acc[2])}}};
}

#define ORVIK_LANES_INLINE ORVIK_LANES_AVX512
#include "orvik_air/constraints/internal/row_lanes_scaled_term.inc"
#undef ORVIK_LANES_INLINE

namespace detail {
// acc[i] += b x_i, folding first when a column has taken kFoldAfter products.
ORVIK_LANES_AVX512 void add_term(Acc (&acc)[3], uint32_t& products, V b, const ScaledTerm& t) {
  if (products == kFoldAfter) {
    for (Acc& a : acc) fold(a);
    products = 0;
  }
  ++products;
  const Split40 s = split40(b);
  for (int i = 0; i < 3; ++i) madd(acc[i], split52(t.x(i).v), s);
}
}  // namespace detail

// sum_plus b * x - sum_minus b * x + c: each coefficient a lazy sum reduced once, -b * x taken
// as (p - b) * x.
ORVIK_LANES_AVX512_OUTLINE X linear_combination(const ScaledTerm* plus, std::size_t n_plus,
                                                const ScaledTerm* minus, std::size_t n_minus, B c) {
  using namespace detail;
  Acc acc[3] = {zero_acc(), zero_acc(), zero_acc()};
  uint32_t products = 0;
  for (std::size_t k = 0; k < n_plus; ++k) add_term(acc, products, plus[k].b().v, plus[k]);
  for (std::size_t k = 0; k < n_minus; ++k) {
    add_term(acc, products, _mm512_sub_epi64(set1(kP), minus[k].b().v), minus[k]);
  }
  return {{{add(reduce(acc[0]), c.v)}, {reduce(acc[1])}, {reduce(acc[2])}}};
}

// sum_k w_k * v_k, from zero; each coefficient a lazy sum reduced at value(). REQUIRES: fewer
// than 2^24 terms.
class WeightedSum {
 public:
  ORVIK_LANES_AVX512 WeightedSum()
      : acc_{detail::zero_acc(), detail::zero_acc(), detail::zero_acc()} {}

  ORVIK_LANES_AVX512_OUTLINE void add(const XFieldElement& w, B v) {
    using namespace detail;
    make_room(1);
    const Split52 a = split52(v.v);
    for (int i = 0; i < 3; ++i) madd(acc_[i], a, split40(w.coefficients[i].raw()));
  }
  ORVIK_LANES_AVX512_OUTLINE void add(const XFieldElement& w, const X& v) {
    make_room(3);
    detail::madd_matrix(acc_, detail::matrix_of(w), v);
  }
  [[nodiscard]] ORVIK_LANES_AVX512_OUTLINE X value() const {
    return {{{detail::reduce(acc_[0])}, {detail::reduce(acc_[1])}, {detail::reduce(acc_[2])}}};
  }

 private:
  // Folds the sums when n more products a column would pass kFoldAfter.
  ORVIK_LANES_AVX512 void make_room(uint32_t n) {
    if (products_ + n > detail::kFoldAfter) {
      for (detail::Acc& a : acc_) detail::fold(a);
      products_ = 0;
    }
    products_ += n;
  }

  detail::Acc acc_[3];
  uint32_t products_ = 0;
};

#define ORVIK_LANES_INLINE ORVIK_LANES_AVX512
#define ORVIK_LANES_OUTLINE ORVIK_LANES_AVX512_OUTLINE
#include "orvik_air/constraints/internal/row_lanes_operators.inc"
#undef ORVIK_LANES_INLINE
#undef ORVIK_LANES_OUTLINE

}  // namespace orvik_air::constraints::internal::lanes_avx512

#endif  // defined(__x86_64__)
