// Lane types of eight rows side by side for the weighted constraint evaluators, with AVX2 and
// BMI2: a base-field value is two __m256i of four stored words each, every operation done on
// both, so that one call and its scalar work serve eight rows and each operation has two
// independent chains. Every function is compiled for those extensions (ORVIK_LANES_AVX2_FN); a
// caller carries the same target and checks the SIMD level first. Plain values, pure functions.
#pragma once

#if defined(__x86_64__)

// First, as it quiets GCC inside <immintrin.h> (see there).
#include "orvik_air/constraints/internal/lane_intrinsics.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/internal/column_rows.h"
#include "orvik_air/constraints/weighted_sum.h"

#define ORVIK_LANES_AVX2_FN __attribute__((target("avx2,bmi2")))
#define ORVIK_LANES_AVX2 ORVIK_LANES_AVX2_FN __attribute__((always_inline)) inline
#define ORVIK_LANES_AVX2_OUTLINE ORVIK_LANES_AVX2_FN __attribute__((noinline)) inline

namespace orvik_air::constraints::internal::lanes_avx2 {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

inline constexpr std::size_t kLanes = 8;

namespace detail {
// The lanes' vectors: rows 0 .. 3 in the first, rows 4 .. 7 in the second.
constexpr int kHalves = 2;
constexpr std::size_t kHalfLanes = kLanes / kHalves;
}  // namespace detail

// Eight base-field elements, each its canonical stored word, four in each vector. The
// alignment is spelled out, as outside code compiled for AVX the compiler may give __m256i less.
struct alignas(32) B {
  B() = default;
  ORVIK_LANES_AVX2 B(__m256i low, __m256i high) : v{low, high} {}
  // Copied vector by vector: GCC copies an aggregate of two vectors in 16-byte pieces, and a
  // vector read after two such stores waits until they reach the cache. Without a target, so
  // that code of any target copies (containers of lanes), with vectors where compiled for AVX.
  __attribute__((always_inline)) B(const B& b) : v{b.v[0], b.v[1]} {}
  __attribute__((always_inline)) B& operator=(const B& b) {
    v[0] = b.v[0];
    v[1] = b.v[1];
    return *this;
  }

  __m256i v[detail::kHalves];
};
static_assert(detail::kHalves == 2, "B's functions are written out for two halves");
// Eight extension-field elements as their three coefficient planes.
struct X {
  B c[3];
};

namespace detail {

using V = __m256i;

constexpr uint64_t kP = BFieldElement::kP;
constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p, also the low-half mask
constexpr uint64_t kSign = uint64_t{1} << 63;

ORVIK_LANES_AVX2 V set1(uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }

// AVX2 compares signed words only: unsigned order of words is signed order of their flips
// (top bit inverted).
ORVIK_LANES_AVX2 V flip(V a) { return _mm256_xor_si256(a, set1(kSign)); }
// All ones where a < b, unsigned, given a and b flipped.
ORVIK_LANES_AVX2 V less_flipped(V a_flip, V b_flip) { return _mm256_cmpgt_epi64(b_flip, a_flip); }

ORVIK_LANES_AVX2 V add(V a, V b) {
  // a + b if a < p - b, else a - (p - b), as the scalar addition. p - b is formed flipped
  // (flipping adds 2^63), and the difference of two flipped words is that of the words.
  const V t_flip = _mm256_sub_epi64(set1(kP ^ kSign), b);
  const V a_flip = flip(a);
  const V d = _mm256_sub_epi64(a_flip, t_flip);
  return _mm256_add_epi64(d, _mm256_and_si256(less_flipped(a_flip, t_flip), set1(kP)));
}

ORVIK_LANES_AVX2 V sub(V a, V b) {
  const V d = _mm256_sub_epi64(a, b);
  return _mm256_add_epi64(d, _mm256_and_si256(less_flipped(flip(a), flip(b)), set1(kP)));
}

// p - a, and 0 for 0.
ORVIK_LANES_AVX2 V neg(V a) {
  const V zero = _mm256_cmpeq_epi64(a, _mm256_setzero_si256());
  return _mm256_andnot_si256(zero, _mm256_sub_epi64(set1(kP), a));
}

// Montgomery product a * b * 2^-64 mod p, canonical, of canonical words.
// With a = a1 2^32 + a0, b = b1 2^32 + b0 and the 32x32-bit products ll = a0 b0, lh = a0 b1,
// hl = a1 b0, hh = a1 b1, REDC's multiple m of p (m = lo (1 + 2^32) mod 2^64 for the low word
// lo of a b) has m0 = ll mod 2^32 and m1 = T mod 2^32, T = lh + hl + (ll >> 32) + m0, and
// (a b - m p) / 2^64 = x - y, x = hh + (T >> 32), y = m1 (2^32 - 1) + m0, a value in (-p, p):
// a borrow adds p, which modulo 2^64 is subtracting 2^32 - 1. T needs 66 bits; it is summed as
// mid = lh + (ll >> 32) + m0 and mid2 = hl + (mid mod 2^32), both below 2^64.
ORVIK_LANES_AVX2 V mul(V a, V b) {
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
  const V y = _mm256_add_epi64(_mm256_mul_epu32(mid2, low32), m0);
  const V borrow = less_flipped(flip(x), flip(y));
  return _mm256_sub_epi64(_mm256_sub_epi64(x, y), _mm256_and_si256(borrow, low32));
}

// a mod p for any word a (a < 2p): a - p where a >= p.
ORVIK_LANES_AVX2 V canonical(V a) {
  const V p = set1(kP);
  return _mm256_sub_epi64(a, _mm256_andnot_si256(less_flipped(flip(a), flip(p)), p));
}

// ---- lazy sums of products ----
// A product of words v w is summed as the six products of v's limbs v_i of 22, 22 and 20 bits
// (v = v_0 + v_1 2^22 + v_2 2^44) by w's 32-bit halves w_h, each below 2^54, into six plain
// 64-bit sums A_ih of weight 2^(22 i + 32 h): kMaxProducts of them fit without any carry.

constexpr uint64_t kLimbMask = (uint64_t{1} << 22) - 1;
constexpr int kMaxProducts = 1024;  // 1024 (2^22 - 1) (2^32 - 1) < 2^64

struct Limbs {
  V l[3];
};
struct Halves {
  V h[2];
};
using Sums = V[3][2];

ORVIK_LANES_AVX2 Limbs limbs(V v) {
  const V mask = set1(kLimbMask);
  return {{_mm256_and_si256(v, mask), _mm256_and_si256(_mm256_srli_epi64(v, 22), mask),
           _mm256_srli_epi64(v, 44)}};
}
// The products take the low 32 bits of each word: the high half needs no mask, and is
// broadcast from the word's upper four bytes.
static_assert(sizeof(BFieldElement) == sizeof(uint64_t));
ORVIK_LANES_AVX2 Halves halves(const BFieldElement& w) {
  uint32_t high;
  std::memcpy(&high, reinterpret_cast<const unsigned char*>(&w) + 4, sizeof high);
  return {{set1(w.raw()), _mm256_set1_epi32(static_cast<int>(high))}};
}
ORVIK_LANES_AVX2 Halves halves(V w) { return {{w, _mm256_srli_epi64(w, 32)}}; }

// s += v w.
ORVIK_LANES_AVX2 void add_product(Sums& s, const Limbs& v, const Halves& w) {
  for (int i = 0; i < 3; ++i) {
    for (int h = 0; h < 2; ++h)
      s[i][h] = _mm256_add_epi64(s[i][h], _mm256_mul_epu32(v.l[i], w.h[h]));
  }
}

// t = v w.
ORVIK_LANES_AVX2 void set_product(Sums& t, const Limbs& v, const Halves& w) {
  for (int i = 0; i < 3; ++i) {
    for (int h = 0; h < 2; ++h) t[i][h] = _mm256_mul_epu32(v.l[i], w.h[h]);
  }
}
// s += t.
ORVIK_LANES_AVX2 void add_to(Sums& s, const Sums& t) {
  for (int i = 0; i < 3; ++i) {
    for (int h = 0; h < 2; ++h) s[i][h] = _mm256_add_epi64(s[i][h], t[i][h]);
  }
}

// = 2^e mod p.
constexpr uint64_t pow2_mod_p(int e) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(1) << e) % kP);
}

// The element of stored word S 2^-64, S = sum A_ih 2^(22 i + 32 h) the sum of products of
// stored words (as the scalar WideSum: stored words are v 2^64, so S is the value times 2^128):
// the sum of the Montgomery products of A_ih mod p by 2^(22 i + 32 h) mod p.
ORVIK_LANES_AVX2 V fold(const Sums& s) {
  V r = _mm256_setzero_si256();
  for (int i = 0; i < 3; ++i) {
    for (int h = 0; h < 2; ++h) {
      r = add(r, mul(canonical(s[i][h]), set1(pow2_mod_p(22 * i + 32 * h))));
    }
  }
  return r;
}

// The operation of four lanes on each half of eight.
template <V (*op)(V)>
ORVIK_LANES_AVX2 B each_half(B a) {
  return {op(a.v[0]), op(a.v[1])};
}
template <V (*op)(V, V)>
ORVIK_LANES_AVX2 B each_half(B a, B b) {
  return {op(a.v[0], b.v[0]), op(a.v[1], b.v[1])};
}

// Four extension-field elements from their 12 interleaved words
// e0c0 e0c1 e0c2 e1c0 | e1c1 e1c2 e2c0 e2c1 | e2c2 e3c0 e3c1 e3c2 at w[0 .. 3), as planes.
ORVIK_LANES_AVX2 void deinterleave(const V* w, V& c0, V& c1, V& c2) {
  const V v0 = _mm256_loadu_si256(w), v1 = _mm256_loadu_si256(w + 1),
          v2 = _mm256_loadu_si256(w + 2);
  // Words 128-bit lane by lane: lo(v0) = e0c0 e0c1, hi(v0) = e0c2 e1c0, lo(v1) = e1c1 e1c2,
  // hi(v1) = e2c0 e2c1, lo(v2) = e2c2 e3c0, hi(v2) = e3c1 e3c2.
  const V a = _mm256_permute2x128_si256(v0, v1, 0x30);  // e0c0 e0c1 | e2c0 e2c1
  const V b = _mm256_permute2x128_si256(v0, v2, 0x21);  // e0c2 e1c0 | e2c2 e3c0
  const V c = _mm256_permute2x128_si256(v1, v2, 0x30);  // e1c1 e1c2 | e3c1 e3c2
  // Each plane takes one word of each 128-bit half from two of them.
  c0 = _mm256_blend_epi32(a, b, 0xCC);  // a0 b1 | a2 b3
  c1 = _mm256_alignr_epi8(c, a, 8);     // a1 c0 | a3 c2
  c2 = _mm256_blend_epi32(b, c, 0xCC);  // b0 c1 | b2 c3
}

// The inverse: the planes of four elements written interleaved to w[0 .. 3).
ORVIK_LANES_AVX2 void interleave(V c0, V c1, V c2, V* w) {
  // a = e0c0 e0c1 | e2c0 e2c1, b = e0c2 e1c0 | e2c2 e3c0, c = e1c1 e1c2 | e3c1 e3c2.
  const V a = _mm256_unpacklo_epi64(c0, c1);
  const V b = _mm256_blend_epi32(c2, c0, 0xCC);
  const V c = _mm256_unpackhi_epi64(c1, c2);
  _mm256_storeu_si256(w, _mm256_permute2x128_si256(a, b, 0x20));
  _mm256_storeu_si256(w + 1, _mm256_permute2x128_si256(c, a, 0x30));
  _mm256_storeu_si256(w + 2, _mm256_permute2x128_si256(b, c, 0x31));
}

}  // namespace detail

// ---- base field ----

ORVIK_LANES_AVX2 B broadcast(BFieldElement b) {
  const detail::V v = detail::set1(b.raw());
  return {v, v};
}

ORVIK_LANES_AVX2 B operator+(B a, B b) { return detail::each_half<detail::add>(a, b); }
ORVIK_LANES_AVX2 B operator-(B a, B b) { return detail::each_half<detail::sub>(a, b); }
ORVIK_LANES_AVX2 B operator-(B a) { return detail::each_half<detail::neg>(a); }

namespace detail {
// The product inline, for the bodies of the out-of-line operations.
ORVIK_LANES_AVX2 B product(B a, B b) { return each_half<mul>(a, b); }
ORVIK_LANES_AVX2 B product(B a, BFieldElement b) { return product(a, broadcast(b)); }
}  // namespace detail

// Out of line, unlike the sums: inline at each of the generated evaluators' product sites (some
// 1,500 in the transition sums), the two halves' temporaries beside the evaluators' own values
// need more than the 16 vector registers, and the spills make the code larger, and slower,
// than a call.
ORVIK_LANES_AVX2_OUTLINE B operator*(const B& a, const B& b) { return detail::product(a, b); }
ORVIK_LANES_AVX2 B operator+(B a, BFieldElement b) { return a + broadcast(b); }
ORVIK_LANES_AVX2 B operator+(BFieldElement a, B b) { return broadcast(a) + b; }
ORVIK_LANES_AVX2 B operator-(B a, BFieldElement b) { return a - broadcast(b); }
ORVIK_LANES_AVX2 B operator-(BFieldElement a, B b) { return broadcast(a) - b; }
ORVIK_LANES_AVX2 B operator*(B a, BFieldElement b) { return a * broadcast(b); }
ORVIK_LANES_AVX2 B operator*(BFieldElement a, B b) { return broadcast(a) * b; }

// ---- rows of a column-major table ----

// Column j of rows r .. r + 7 lies at first[j * stride + 0 .. 8).
class MainRows : public ColumnRows<BFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  ORVIK_LANES_AVX2 B operator[](std::size_t j) const {
    const auto* w = reinterpret_cast<const __m256i*>(column(j));
    return {_mm256_loadu_si256(w), _mm256_loadu_si256(w + 1)};
  }
};

// The same over extension-field elements, de-interleaving their coefficients four elements
// at a time.
class AuxRows : public ColumnRows<XFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  ORVIK_LANES_AVX2 X operator[](std::size_t j) const {
    const XFieldElement* rows = column(j);
    __m256i c[3][detail::kHalves];
    for (int h = 0; h < detail::kHalves; ++h) {
      detail::deinterleave(reinterpret_cast<const __m256i*>(rows + h * detail::kHalfLanes), c[0][h],
                           c[1][h], c[2][h]);
    }
    return {{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}, {c[2][0], c[2][1]}}};
  }
};

// Writes the eight elements to out[0 .. 8), interleaving as AuxRows de-interleaves.
ORVIK_LANES_AVX2 void store(const X& x, XFieldElement* out) {
  for (int h = 0; h < detail::kHalves; ++h) {
    detail::interleave(x.c[0].v[h], x.c[1].v[h], x.c[2].v[h],
                       reinterpret_cast<__m256i*>(out + h * detail::kHalfLanes));
  }
}

// ---- heavy operations, out of line ----

// a * b with Karatsuba's six products P_ij = (a_i + a_j)(b_i + b_j), P_ii = a_i b_i: the
// schoolbook coefficients of x^0 .. x^4 are s0 = P00, s1 = P01 - P00 - P11,
// s2 = P02 - P00 - P22 + P11, s3 = P12 - P11 - P22, s4 = P22, and with x^3 = x - 1,
// x^4 = x^2 - x and u = P11 + P22
//   c0 = s0 - s3 = P00 + u - P12
//   c1 = s1 + s3 - s4 = P01 + P12 - P00 - 2u
//   c2 = s2 + s4 = P02 - P00 + P11.
// Three base products fewer than the schoolbook's nine, for seven more additions.
// The product for b's coefficients b0, b1, b2, lanes (B) or scalars (BFieldElement, whose
// sums are then formed once, in the scalar field).
template <typename Coefficient>
ORVIK_LANES_AVX2 X karatsuba_product(const X& a, Coefficient b0, Coefficient b1, Coefficient b2) {
  const B a0 = a.c[0], a1 = a.c[1], a2 = a.c[2];
  const B p00 = detail::product(a0, b0), p11 = detail::product(a1, b1),
          p22 = detail::product(a2, b2);
  const B p01 = detail::product(a0 + a1, b0 + b1), p02 = detail::product(a0 + a2, b0 + b2),
          p12 = detail::product(a1 + a2, b1 + b2);
  const B u = p11 + p22;
  return {{p00 + u - p12, p01 + p12 - p00 - u - u, p02 - p00 + p11}};
}

ORVIK_LANES_AVX2_OUTLINE X extension_product(const X& a, const X& b) {
  return karatsuba_product(a, b.c[0], b.c[1], b.c[2]);
}

ORVIK_LANES_AVX2_OUTLINE X extension_product(const X& a, const XFieldElement& b) {
  return karatsuba_product(a, b.coefficients[0], b.coefficients[1], b.coefficients[2]);
}

#define ORVIK_LANES_INLINE ORVIK_LANES_AVX2
#include "orvik_air/constraints/internal/row_lanes_scaled_term.inc"
#undef ORVIK_LANES_INLINE

// sum_plus b * x - sum_minus b * x + c.
ORVIK_LANES_AVX2_OUTLINE X linear_combination(const ScaledTerm* plus, std::size_t n_plus,
                                              const ScaledTerm* minus, std::size_t n_minus,
                                              const B& c) {
  const B zero = broadcast(BFieldElement::zero());
  X acc{{c, zero, zero}};
  for (std::size_t k = 0; k < n_plus; ++k) {
    const B b = plus[k].b();
    for (int i = 0; i < 3; ++i) acc.c[i] = acc.c[i] + detail::product(plus[k].x(i), b);
  }
  for (std::size_t k = 0; k < n_minus; ++k) {
    const B b = minus[k].b();
    for (int i = 0; i < 3; ++i) acc.c[i] = acc.c[i] - detail::product(minus[k].x(i), b);
  }
  return acc;
}

// sum_k w_k * v_k, from zero: the products of stored words summed lazily into the
// coefficients of x^0 .. x^4 (as the scalar WeightedSum), each half of the lanes apart, reduced
// in value(); every kMaxProducts products into one coefficient they are folded into canonical
// running sums.
class alignas(32) WeightedSum {
 public:
  ORVIK_LANES_AVX2 WeightedSum() {
    for (auto& half : sums_) {
      for (auto& slot : half) {
        for (auto& limb : slot) {
          for (detail::V& s : limb) s = _mm256_setzero_si256();
        }
      }
    }
    for (auto& half : folded_) {
      for (detail::V& r : half) r = _mm256_setzero_si256();
    }
  }

  // Adds w * v: three lazy products into x^0 .. x^2.
  ORVIK_LANES_AVX2_OUTLINE void add(const XFieldElement& w, const B& v) {
    if (products_ > detail::kMaxProducts - 1) fold();
    products_ += 1;
    const detail::Halves hw[3] = {detail::halves(w.coefficients[0]),
                                  detail::halves(w.coefficients[1]),
                                  detail::halves(w.coefficients[2])};
    for (int h = 0; h < detail::kHalves; ++h) {
      const detail::Limbs l = detail::limbs(v.v[h]);
      for (int j = 0; j < 3; ++j) detail::add_product(sums_[h][j], l, hw[j]);
    }
  }
  // Adds w * v: the nine lazy products of the schoolbook product, three at most into one
  // coefficient.
  ORVIK_LANES_AVX2_OUTLINE void add(const XFieldElement& w, const X& v) {
    if (products_ > detail::kMaxProducts - 3) fold();
    products_ += 3;
    const detail::Halves hw[3] = {detail::halves(w.coefficients[0]),
                                  detail::halves(w.coefficients[1]),
                                  detail::halves(w.coefficients[2])};
    for (int h = 0; h < detail::kHalves; ++h) {
      const detail::Limbs l[3] = {detail::limbs(v.c[0].v[h]), detail::limbs(v.c[1].v[h]),
                                  detail::limbs(v.c[2].v[h])};
      add_schoolbook(sums_[h], l, hw);
    }
  }

  // The sum: s_0 - s_3 + (s_1 + s_3 - s_4) x + (s_2 + s_4) x^2, as x^3 = x - 1, x^4 = x^2 - x.
  [[nodiscard]] ORVIK_LANES_AVX2_OUTLINE X value() const {
    B s[5];
    for (int h = 0; h < detail::kHalves; ++h) {
      for (int k = 0; k < 5; ++k) s[k].v[h] = detail::add(folded_[h][k], detail::fold(sums_[h][k]));
    }
    return {{s[0] - s[3], s[1] + s[3] - s[4], s[2] + s[4]}};
  }

 private:
  // sums += the products w_i v_j into slot i + j, those of one slot summed before they join
  // its sums.
  ORVIK_LANES_AVX2 static void add_schoolbook(detail::Sums (&sums)[5], const detail::Limbs (&l)[3],
                                              const detail::Halves (&w)[3]) {
    detail::Sums t;
    detail::set_product(t, l[0], w[0]);
    detail::add_to(sums[0], t);
    detail::set_product(t, l[1], w[0]);
    detail::add_product(t, l[0], w[1]);
    detail::add_to(sums[1], t);
    detail::set_product(t, l[2], w[0]);
    detail::add_product(t, l[1], w[1]);
    detail::add_product(t, l[0], w[2]);
    detail::add_to(sums[2], t);
    detail::set_product(t, l[2], w[1]);
    detail::add_product(t, l[1], w[2]);
    detail::add_to(sums[3], t);
    detail::set_product(t, l[2], w[2]);
    detail::add_to(sums[4], t);
  }

  // Moves the lazy sums into folded_.
  ORVIK_LANES_AVX2_OUTLINE void fold() {
    for (int h = 0; h < detail::kHalves; ++h) {
      for (int k = 0; k < 5; ++k) {
        folded_[h][k] = detail::add(folded_[h][k], detail::fold(sums_[h][k]));
        for (auto& limb : sums_[h][k]) {
          for (detail::V& s : limb) s = _mm256_setzero_si256();
        }
      }
    }
    products_ = 0;
  }

  // Per half of the lanes.
  detail::Sums sums_[detail::kHalves][5];
  detail::V folded_[detail::kHalves][5];
  // The most products any of sums_ holds.
  int products_ = 0;
};

#define ORVIK_LANES_INLINE ORVIK_LANES_AVX2
#define ORVIK_LANES_OUTLINE ORVIK_LANES_AVX2_OUTLINE
#define ORVIK_LANES_PRODUCT(a, b) detail::product(a, b)
#define ORVIK_LANES_OUTLINE_SUMS
#include "orvik_air/constraints/internal/row_lanes_operators.inc"
#undef ORVIK_LANES_INLINE
#undef ORVIK_LANES_OUTLINE
#undef ORVIK_LANES_OUTLINE_SUMS

}  // namespace orvik_air::constraints::internal::lanes_avx2

#endif  // defined(__x86_64__)
