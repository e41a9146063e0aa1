// The Tip5 permutation with AVX-512 (F, DQ, VL, BW, IFMA, VBMI): the state in two vectors of
// eight stored words. Compiled for those extensions only in this file; callers check
// has_avx512() first. Gives exactly the words of permute_scalar.
#include <immintrin.h>

// GCC 12 warns about the undefined-vector idiom inside its own AVX-512 intrinsic headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <array>
#include <cstddef>
#include <cstdint>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/internal/permutation.h"
#include "lumera/tip5/tip5_constants.h"

#define LUMERA_AVX512 \
  __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx512ifma,avx512vbmi")))

namespace lumera::tip5::internal {
namespace {

using u64 = uint64_t;

// The MDS layer is the cyclic convolution of the state with c = TIP5_MDS_COLUMN. By
// x^16 - 1 = (x^8 - 1)(x^8 + 1) it splits into a cyclic product U of u = s[0..8] + s[8..16]
// with cu = c[0..8] + c[8..16] and a negacyclic product V of v = s[0..8] - s[8..16] with
// cv = c[0..8] - c[8..16]; the first output half is (U + V) / 2, the second (U - V) / 2.
// Both products are 8 x 8 matrices applied with 52-bit multiply-adds to the 32-bit halves of
// the stored words. Bounds: u < 2^33 and sum(cu) < 2^19.01, so U < 2^52.01 (exact in the
// 64-bit sums). v is offset by 2^32 to be non-negative and the negative matrix entries are
// taken modulo 2^52; as |V| < sum(|cv|) 2^33 < 2^50, V is exact modulo 2^52 and is recovered
// by sign extension from bit 51. The offset's contribution K is subtracted up front.
constexpr u64 kMask52 = (1ull << 52) - 1;

struct MdsTables {
  alignas(64) std::array<std::array<u64, 8>, 8> cyclic_columns;      // cu[(i - j) mod 8]
  alignas(64) std::array<std::array<u64, 8>, 8> negacyclic_columns;  // V's matrix, mod 2^52
  std::array<int64_t, 8> offset;  // K_i = 2^32 * sum_j of V's row i
};

constexpr MdsTables kMds = [] {
  MdsTables t{};
  int64_t cu[8], cv[8];
  for (std::size_t k = 0; k < 8; ++k) {
    cu[k] = static_cast<int64_t>(TIP5_MDS_COLUMN[k] + TIP5_MDS_COLUMN[k + 8]);
    cv[k] = static_cast<int64_t>(TIP5_MDS_COLUMN[k]) - static_cast<int64_t>(TIP5_MDS_COLUMN[k + 8]);
  }
  for (std::size_t j = 0; j < 8; ++j) {
    for (std::size_t i = 0; i < 8; ++i) {
      t.cyclic_columns[j][i] = static_cast<u64>(cu[(i + 8 - j) % 8]);
      // x^8 = -1: the terms that wrap around change sign.
      const int64_t m = i >= j ? cv[i - j] : -cv[i + 8 - j];
      t.negacyclic_columns[j][i] = static_cast<u64>(m) & kMask52;
      t.offset[i] += m * (int64_t{1} << 32);
    }
  }
  return t;
}();

// Starting sums per round: the round constants' halves, in the shapes of U and V.
struct RoundStart {
  alignas(64) std::array<u64, 8> u_lo, u_hi, v_lo, v_hi;
};
constexpr std::array<RoundStart, 5> kRoundStarts = [] {
  std::array<RoundStart, 5> starts{};
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t i = 0; i < 8; ++i) {
      const u64 a = TIP5_ROUND_CONSTANTS[16 * r + i].raw();
      const u64 b = TIP5_ROUND_CONSTANTS[16 * r + i + 8].raw();
      starts[r].u_lo[i] = (a & 0xFFFF'FFFF) + (b & 0xFFFF'FFFF);
      starts[r].u_hi[i] = (a >> 32) + (b >> 32);
      starts[r].v_lo[i] = static_cast<u64>(static_cast<int64_t>(a & 0xFFFF'FFFF) -
                                            static_cast<int64_t>(b & 0xFFFF'FFFF) -
                                            kMds.offset[i]) & kMask52;
      starts[r].v_hi[i] = static_cast<u64>(static_cast<int64_t>(a >> 32) -
                                            static_cast<int64_t>(b >> 32) - kMds.offset[i]) &
                          kMask52;
    }
  }
  return starts;
}();

// The lane operations the field arithmetic needs, on eight lanes.
struct Zmm {
  using V = __m512i;
  LUMERA_AVX512 static V set1(u64 x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
  LUMERA_AVX512 static V add(V a, V b) { return _mm512_add_epi64(a, b); }
  LUMERA_AVX512 static V sub(V a, V b) { return _mm512_sub_epi64(a, b); }
  LUMERA_AVX512 static V mul32(V a, V b) { return _mm512_mul_epu32(a, b); }
  LUMERA_AVX512 static V mullo(V a, V b) { return _mm512_mullo_epi64(a, b); }
  template <int N>
  LUMERA_AVX512 static V srli(V a) { return _mm512_srli_epi64(a, N); }
  template <int N>
  LUMERA_AVX512 static V slli(V a) { return _mm512_slli_epi64(a, N); }
  template <int N>
  LUMERA_AVX512 static V srai(V a) { return _mm512_srai_epi64(a, N); }
  template <int Imm>
  LUMERA_AVX512 static V ternlog(V a, V b, V c) { return _mm512_ternarylogic_epi64(a, b, c, Imm); }
};

// Bit 63 of carry(x + y) given s = x + y, and of borrow(x - y) given d = x - y.
constexpr int kCarry = 0xD4;   // (x & y) | ((x | y) & ~s)
constexpr int kBorrow = 0x8E;  // (~x & y) | (~(x ^ y) & d)
constexpr int kSelect = 0xCA;  // m ? a : b, bit by bit
constexpr u64 kLo32 = 0xFFFF'FFFF;  // also 2^64 mod p

// Montgomery reduction of hi 2^64 + lo, lane by lane, as BFieldElement::montyred; carries
// and borrows come from bit 63 rather than from mask registers, which are slow to read.
template <typename L>
LUMERA_AVX512 inline typename L::V montyred(typename L::V lo, typename L::V hi) {
  using V = typename L::V;
  const V x = L::template slli<32>(lo);
  const V a = L::add(lo, x);
  const V e = L::template srli<63>(L::template ternlog<kCarry>(lo, x, a));
  const V b = L::sub(L::sub(a, L::template srli<32>(a)), e);
  const V r = L::sub(hi, b);
  // On borrow add p, that is subtract 2^32 - 1.
  const V m = L::template srli<32>(L::template srai<63>(L::template ternlog<kBorrow>(hi, b, r)));
  return L::sub(r, m);
}

// The Montgomery product: the low word of a b directly, the high word from the four
// 32 x 32-bit products, whose middle sums carry without overflow.
template <typename L>
LUMERA_AVX512 inline typename L::V mul(typename L::V a, typename L::V b) {
  using V = typename L::V;
  const V lo32 = L::set1(kLo32);
  const V lo = L::mullo(a, b);
  const V ah = L::template srli<32>(a);
  const V bh = L::template srli<32>(b);
  const V ll = L::mul32(a, b);
  const V lh = L::mul32(a, bh);
  const V hl = L::mul32(ah, b);
  const V hh = L::mul32(ah, bh);
  const V t = L::add(hl, L::template srli<32>(ll));
  const V u = L::add(lh, L::template ternlog<0x80>(t, lo32, lo32));  // t & lo32
  const V hi = L::add(hh, L::add(L::template srli<32>(t), L::template srli<32>(u)));
  return montyred<L>(lo, hi);
}

template <typename L>
LUMERA_AVX512 inline typename L::V square(typename L::V a) {
  using V = typename L::V;
  const V lo32 = L::set1(kLo32);
  const V lo = L::mullo(a, a);
  const V ah = L::template srli<32>(a);
  const V ll = L::mul32(a, a);
  const V hl = L::mul32(ah, a);
  const V hh = L::mul32(ah, ah);
  const V t = L::add(hl, L::template srli<32>(ll));
  const V u = L::add(hl, L::template ternlog<0x80>(t, lo32, lo32));
  const V hi = L::add(hh, L::add(L::template srli<32>(t), L::template srli<32>(u)));
  return montyred<L>(lo, hi);
}

// x^7 = (x^2)^2 x^3: three multiplications deep.
template <typename L>
LUMERA_AVX512 inline typename L::V power_7(typename L::V x) {
  const typename L::V x2 = square<L>(x);
  return mul<L>(square<L>(x2), mul<L>(x2, x));
}

struct Lookup {
  __m512i table[4];
};

LUMERA_AVX512 inline Lookup load_lookup() {
  Lookup t;
  for (int i = 0; i < 4; ++i) t.table[i] = _mm512_loadu_si512(TIP5_LOOKUP.data() + 64 * i);
  return t;
}

// Every byte through TIP5_LOOKUP: two 128-entry lookups chosen by the byte's top bit.
LUMERA_AVX512 inline __m512i split_and_lookup(__m512i x, const Lookup& t) {
  const __m512i low = _mm512_permutex2var_epi8(t.table[0], x, t.table[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.table[2], x, t.table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// (lo + 2^32 hi) mod p for lo, hi < 2^53, canonical. With 32-bit limbs lo = l1 2^32 + l0,
// hi = h1 2^32 + h0 and q = l1 + h0 < 2^33, the value is l0 + q 2^32 + h1 2^64, and
// 2^64 = 2^32 - 1 mod p folds everything above bit 63 back in.
LUMERA_AVX512 inline __m512i reduce_halves(__m512i lo, __m512i hi) {
  using L = Zmm;
  const __m512i lo32 = L::set1(kLo32);
  const __m512i p = L::set1(math::BFieldElement::kP);
  const __m512i q = L::add(L::srli<32>(lo), L::ternlog<0x80>(hi, lo32, lo32));
  const __m512i x = L::ternlog<0xF8>(L::slli<32>(q), lo, lo32);  // (q << 32) | (lo & lo32)
  const __m512i k = L::add(L::srli<32>(q), L::srli<32>(hi));     // the multiple of 2^64
  const __m512i w = L::sub(L::slli<32>(k), k);                   // k (2^32 - 1) < 2^54
  __m512i r = L::add(x, w);
  const __m512i c = L::srli<63>(L::ternlog<kCarry>(x, w, r));
  r = L::add(r, L::sub(L::slli<32>(c), c));  // after a carry r < 2^54: no second one
  const __m512i d = L::sub(r, p);
  const __m512i below_p = L::srai<63>(L::ternlog<kBorrow>(r, p, d));
  return L::ternlog<kSelect>(below_p, r, d);
}

// vpmadd52luq with the word broadcast from memory inside the instruction; compilers emit a
// separate broadcast, which costs a shuffle per product.
LUMERA_AVX512 inline __m512i madd52lo_broadcast(__m512i acc, __m512i column, const u64& word) {
  asm("vpmadd52luq %2%{1to8%}, %1, %0" : "+v"(acc) : "v"(column), "m"(word));
  return acc;
}

// The MDS layer followed by the round constants, which enter as the starting sums.
LUMERA_AVX512 inline void mds_and_constants(__m512i& s0, __m512i& s1, std::size_t round) {
  using L = Zmm;
  const __m512i lo32 = L::set1(kLo32), two32 = L::set1(1ull << 32);
  const __m512i lo0 = _mm512_and_si512(s0, lo32), lo1 = _mm512_and_si512(s1, lo32);
  const __m512i hi0 = L::srli<32>(s0), hi1 = L::srli<32>(s1);
  // u and the offset v + 2^32 of both halves, read back one word at a time.
  alignas(64) u64 uv[4][8];
  _mm512_store_si512(uv[0], L::add(lo0, lo1));
  _mm512_store_si512(uv[1], L::add(hi0, hi1));
  _mm512_store_si512(uv[2], L::sub(_mm512_or_si512(lo0, two32), lo1));
  _mm512_store_si512(uv[3], L::sub(_mm512_or_si512(hi0, two32), hi1));

  // Four sums per product, added at the end, keep the dependency chains short.
  const RoundStart& start = kRoundStarts[round];
  __m512i acc[4][4];
  acc[0][0] = _mm512_load_si512(start.u_lo.data());
  acc[1][0] = _mm512_load_si512(start.u_hi.data());
  acc[2][0] = _mm512_load_si512(start.v_lo.data());
  acc[3][0] = _mm512_load_si512(start.v_hi.data());
  for (int r = 0; r < 4; ++r) {
    for (int k = 1; k < 4; ++k) acc[r][k] = _mm512_setzero_si512();
  }
  for (std::size_t j = 0; j < 8; ++j) {
    const __m512i cu = _mm512_load_si512(kMds.cyclic_columns[j].data());
    const __m512i cv = _mm512_load_si512(kMds.negacyclic_columns[j].data());
    acc[0][j % 4] = madd52lo_broadcast(acc[0][j % 4], cu, uv[0][j]);
    acc[1][j % 4] = madd52lo_broadcast(acc[1][j % 4], cu, uv[1][j]);
    acc[2][j % 4] = madd52lo_broadcast(acc[2][j % 4], cv, uv[2][j]);
    acc[3][j % 4] = madd52lo_broadcast(acc[3][j % 4], cv, uv[3][j]);
  }
  __m512i sum[4];
  for (int r = 0; r < 4; ++r) {
    sum[r] = L::add(L::add(acc[r][0], acc[r][1]), L::add(acc[r][2], acc[r][3]));
  }
  const __m512i u_lo = sum[0], u_hi = sum[1];
  // V modulo 2^52, sign-extended.
  const __m512i v_lo = L::srai<12>(L::slli<12>(sum[2]));
  const __m512i v_hi = L::srai<12>(L::slli<12>(sum[3]));
  // (U + V) / 2 and (U - V) / 2 are exact and non-negative.
  s0 = reduce_halves(L::srli<1>(L::add(u_lo, v_lo)), L::srli<1>(L::add(u_hi, v_hi)));
  s1 = reduce_halves(L::srli<1>(L::sub(u_lo, v_lo)), L::srli<1>(L::sub(u_hi, v_hi)));
}

}  // namespace

// x^7 of four words on the scalar units, which the vector code leaves idle.
inline void power_7_scalar(u64 (&w)[4]) {
  math::BFieldElement x[4], x2[4], x3[4], x4[4];
  for (int i = 0; i < 4; ++i) x[i] = math::BFieldElement::from_raw(w[i]);
  for (int i = 0; i < 4; ++i) x2[i] = x[i].square();
  for (int i = 0; i < 4; ++i) {
    x3[i] = x2[i] * x[i];
    x4[i] = x2[i].square();
  }
  for (int i = 0; i < 4; ++i) w[i] = (x3[i] * x4[i]).raw();
}

LUMERA_AVX512 void permute_avx512(uint64_t* state) {
  const Lookup lookup = load_lookup();
  __m512i s0 = _mm512_loadu_si512(state);
  __m512i s1 = _mm512_loadu_si512(state + 8);
  for (std::size_t r = 0; r < 5; ++r) {
    // Words 0..3 take the byte lookup, words 4..15 the seventh power: words 4..7 on the
    // scalar units while the vector units do words 8..15.
    const __m256i upper = _mm512_extracti64x4_epi64(s0, 1);
    u64 w[4] = {static_cast<u64>(_mm256_extract_epi64(upper, 0)),
                static_cast<u64>(_mm256_extract_epi64(upper, 1)),
                static_cast<u64>(_mm256_extract_epi64(upper, 2)),
                static_cast<u64>(_mm256_extract_epi64(upper, 3))};
    s1 = power_7<Zmm>(s1);
    power_7_scalar(w);
    const __m256i p0 = _mm256_set_epi64x(static_cast<long long>(w[3]), static_cast<long long>(w[2]),
                                         static_cast<long long>(w[1]), static_cast<long long>(w[0]));
    s0 = _mm512_inserti64x4(split_and_lookup(s0, lookup), p0, 1);
    mds_and_constants(s0, s1, r);
  }
  _mm512_storeu_si512(state, s0);
  _mm512_storeu_si512(state + 8, s1);
}

bool has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace lumera::tip5::internal
