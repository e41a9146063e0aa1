#include "lumera/tip5/internal/permutation.h"

#include <algorithm>
#include <array>

#include "lumera/math/b_field_element.h"
#include "lumera/simd/simd.h"
#include "lumera/tip5/internal/mds_karatsuba.h"
#include "lumera/tip5/tip5_constants.h"

namespace lumera::tip5::internal {
namespace {

using math::BFieldElement;
using i64 = int64_t;
using u64 = uint64_t;
using u128 = unsigned __int128;

// The MDS layer is a cyclic convolution of the state with TIP5_MDS_COLUMN. Since its entries
// are small integers and the map is linear, it acts on stored words directly. Each word is
// split into 32-bit halves and each half-vector is convolved exactly in int64 by recursive
// splitting:
//   x^N - 1 = (x^(N/2) - 1)(x^(N/2) + 1): a mod (x^(N/2) - 1) = lo + hi, mod (x^(N/2) + 1) =
//   lo - hi; with U and V the two reduced products, the result is ((U + V) + x^(N/2)(U - V))/2.
// The halvings are postponed: cyclic<N> returns N times the product, and the 16 times the
// result is divided out at the end (exactly; the result is a non-negative integer).
// The negacyclic products mod x^N + 1 split into even and odd parts (y = x^2, y^(N/2) = -1):
//   (Ae + x Ao)(Be + x Bo) = Ae Be + y Ao Bo + x ((Ae + Ao)(Be + Bo) - Ae Be - Ao Bo),
// three products of half size (Karatsuba). 41 multiplications by constants per half-vector.
// Bounds: halves are below 2^32 and entries below 2^16; every intermediate stays below 2^57.

using karatsuba::add_polys;
using karatsuba::diff_halves;
using karatsuba::even_part;
using karatsuba::kMdsColumn;
using karatsuba::odd_part;
using karatsuba::Poly;
using karatsuba::sum_halves;

// a * B mod x^N + 1, exactly.
template <std::size_t N, Poly<N> B>
[[gnu::always_inline]] inline Poly<N> negacyclic(const Poly<N>& a) {
  if constexpr (N == 1) {
    return {a[0] * B[0]};
  } else {
    constexpr std::size_t H = N / 2;
    constexpr Poly<H> be = even_part<N>(B), bo = odd_part<N>(B);
    const Poly<H> ae = even_part<N>(a), ao = odd_part<N>(a);
    const Poly<H> p = negacyclic<H, be>(ae);
    const Poly<H> q = negacyclic<H, bo>(ao);
    const Poly<H> s = negacyclic<H, add_polys<H>(be, bo)>(add_polys<H>(ae, ao));
    Poly<N> r;
    r[0] = p[0] - q[H - 1];  // y * q wraps with a sign change
    for (std::size_t i = 1; i < H; ++i) r[2 * i] = p[i] + q[i - 1];
    for (std::size_t i = 0; i < H; ++i) r[2 * i + 1] = s[i] - p[i] - q[i];
    return r;
  }
}

// N times a * B mod x^N - 1.
template <std::size_t N, Poly<N> B>
[[gnu::always_inline]] inline Poly<N> cyclic_times_n(const Poly<N>& a) {
  if constexpr (N == 1) {
    return {a[0] * B[0]};
  } else {
    constexpr std::size_t H = N / 2;
    const Poly<H> u = cyclic_times_n<H, sum_halves<N>(B)>(sum_halves<N>(a));
    const Poly<H> v = negacyclic<H, diff_halves<N>(B)>(diff_halves<N>(a));
    Poly<N> r;
    for (std::size_t i = 0; i < H; ++i) {
      r[i] = u[i] + static_cast<i64>(H) * v[i];
      r[i + H] = u[i] - static_cast<i64>(H) * v[i];
    }
    return r;
  }
}

// x mod p for x < 2^96 or so: 2^64 = 2^32 - 1 mod p.
[[gnu::always_inline]] inline u64 reduce_u128(u128 x) {
  const u64 lo = static_cast<u64>(x);
  const u64 hi = static_cast<u64>(x >> 64);
  u64 t = lo + hi * 0xFFFF'FFFFull;
  t += 0xFFFF'FFFFull * static_cast<u64>(t < lo);
  return t >= BFieldElement::kP ? t - BFieldElement::kP : t;
}

[[gnu::always_inline]] inline void mds(u64* s) {
  Poly<16> lo, hi;
  for (std::size_t i = 0; i < 16; ++i) {
    lo[i] = static_cast<i64>(s[i] & 0xFFFF'FFFFull);
    hi[i] = static_cast<i64>(s[i] >> 32);
  }
  const Poly<16> rlo = cyclic_times_n<16, kMdsColumn>(lo);
  const Poly<16> rhi = cyclic_times_n<16, kMdsColumn>(hi);
  for (std::size_t i = 0; i < 16; ++i) {
    const u64 l = static_cast<u64>(rlo[i]) >> 4;
    const u64 h = static_cast<u64>(rhi[i]) >> 4;
    s[i] = reduce_u128((static_cast<u128>(h) << 32) + l);
  }
}

}  // namespace

uint64_t split_and_lookup(uint64_t stored) {
  u64 r = 0;
  for (int b = 0; b < 8; ++b) {
    r |= static_cast<u64>(TIP5_LOOKUP[(stored >> (8 * b)) & 0xFF]) << (8 * b);
  }
  return r;
}

// GCC's vectoriser turns the convolution into slow two-lane code; the scalar form is faster.
#if defined(__GNUC__) && !defined(__clang__)
#define LUMERA_SCALAR_CODE __attribute__((optimize("no-tree-vectorize")))
#else
#define LUMERA_SCALAR_CODE
#endif

LUMERA_SCALAR_CODE void round_scalar(uint64_t* s, std::size_t round) {
  for (std::size_t i = 0; i < 4; ++i) s[i] = split_and_lookup(s[i]);
  // x^7 = (x^2)^2 x^3, layer by layer so the twelve chains overlap.
  BFieldElement x[12], x2[12], x3[12], x4[12];
  for (std::size_t i = 0; i < 12; ++i) x[i] = BFieldElement::from_raw(s[4 + i]);
  for (std::size_t i = 0; i < 12; ++i) x2[i] = x[i].square();
  for (std::size_t i = 0; i < 12; ++i) {
    x3[i] = x2[i] * x[i];
    x4[i] = x2[i].square();
  }
  for (std::size_t i = 0; i < 12; ++i) s[4 + i] = (x3[i] * x4[i]).raw();
  mds(s);
  for (std::size_t i = 0; i < 16; ++i) {
    s[i] = (BFieldElement::from_raw(s[i]) + TIP5_ROUND_CONSTANTS[16 * round + i]).raw();
  }
}

void permute_scalar(uint64_t* s) {
  for (std::size_t r = 0; r < 5; ++r) round_scalar(s, r);
}

void permute(std::array<BFieldElement, 16>& state) {
#if defined(__x86_64__)
  switch (simd::level()) {
    case simd::Level::kAvx512: permute_avx512(state); return;
    case simd::Level::kAvx2: permute_avx2(state); return;
    case simd::Level::kPortable: break;
  }
#endif
  u64 words[16];
  for (std::size_t i = 0; i < 16; ++i) words[i] = state[i].raw();
  permute_scalar(words);
  for (std::size_t i = 0; i < 16; ++i) state[i] = BFieldElement::from_raw(words[i]);
}

}  // namespace lumera::tip5::internal

namespace lumera::tip5::internal {
namespace {

constexpr u64 kOneRaw = BFieldElement::one().raw();

}  // namespace

void permute_many_portable(uint64_t* words, std::size_t count, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) permute_scalar(words + i * stride);
}

void hash_pairs_portable(const uint64_t* children, std::size_t count, uint64_t* parents) {
  for (std::size_t i = 0; i < count; ++i) {
    u64 s[16];
    std::copy_n(children + 10 * i, 10, s);
    std::fill_n(s + 10, 6, kOneRaw);
    permute_scalar(s);
    std::copy_n(s, 5, parents + 5 * i);
  }
}

void hash_rows_portable(const uint64_t* elements, std::size_t count, std::size_t row_len,
                        std::size_t row_stride, uint64_t* digests) {
  for (std::size_t i = 0; i < count; ++i) {
    const u64* row = elements + i * row_stride;
    u64 s[16] = {};
    for (std::size_t c = 0; c < row_len / 10; ++c, row += 10) {
      std::copy_n(row, 10, s);
      permute_scalar(s);
    }
    const std::size_t rest = row_len % 10;
    std::copy_n(row, rest, s);
    s[rest] = kOneRaw;
    std::fill(s + rest + 1, s + 10, u64{0});
    permute_scalar(s);
    std::copy_n(s, 5, digests + 5 * i);
  }
}

void permute_many(uint64_t* words, std::size_t count, std::size_t stride) {
#if defined(__x86_64__)
  switch (simd::level()) {
    case simd::Level::kAvx512: return permute_many_avx512(words, count, stride);
    case simd::Level::kAvx2: return permute_many_avx2(words, count, stride);
    case simd::Level::kPortable: break;
  }
#endif
  permute_many_portable(words, count, stride);
}

void hash_pairs(const uint64_t* children, std::size_t count, uint64_t* parents) {
#if defined(__x86_64__)
  switch (simd::level()) {
    case simd::Level::kAvx512: return hash_pairs_avx512(children, count, parents);
    case simd::Level::kAvx2: return hash_pairs_avx2(children, count, parents);
    case simd::Level::kPortable: break;
  }
#endif
  hash_pairs_portable(children, count, parents);
}

void hash_rows(const uint64_t* elements, std::size_t count, std::size_t row_len,
               std::size_t row_stride, uint64_t* digests) {
#if defined(__x86_64__)
  switch (simd::level()) {
    case simd::Level::kAvx512:
      return hash_rows_avx512(elements, count, row_len, row_stride, digests);
    case simd::Level::kAvx2: return hash_rows_avx2(elements, count, row_len, row_stride, digests);
    case simd::Level::kPortable: break;
  }
#endif
  hash_rows_portable(elements, count, row_len, row_stride, digests);
}

}  // namespace lumera::tip5::internal
