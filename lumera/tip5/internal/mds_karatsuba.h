// The compile-time side of the MDS layer's Karatsuba split, shared by the scalar and the AVX2
// kernels: the circulant's column as exact integers and the half-size polynomials the
// recursion takes of it. Constant data and constexpr functions only; safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lumera/tip5/tip5_constants.h"

namespace lumera::tip5::internal::karatsuba {

// Coefficients, lowest degree first.
template <std::size_t N>
using Poly = std::array<int64_t, N>;

// b mod x^(N/2) - 1 and b mod x^(N/2) + 1.
template <std::size_t N>
constexpr Poly<N / 2> sum_halves(const Poly<N>& b) {
  Poly<N / 2> r{};
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[i] + b[i + N / 2];
  return r;
}
template <std::size_t N>
constexpr Poly<N / 2> diff_halves(const Poly<N>& b) {
  Poly<N / 2> r{};
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[i] - b[i + N / 2];
  return r;
}
// The even and odd coefficients: b = be(x^2) + x bo(x^2).
template <std::size_t N>
constexpr Poly<N / 2> even_part(const Poly<N>& b) {
  Poly<N / 2> r{};
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[2 * i];
  return r;
}
template <std::size_t N>
constexpr Poly<N / 2> odd_part(const Poly<N>& b) {
  Poly<N / 2> r{};
  for (std::size_t i = 0; i < N / 2; ++i) r[i] = b[2 * i + 1];
  return r;
}
template <std::size_t N>
constexpr Poly<N> add_polys(const Poly<N>& a, const Poly<N>& b) {
  Poly<N> r{};
  for (std::size_t i = 0; i < N; ++i) r[i] = a[i] + b[i];
  return r;
}

// The circulant's first column.
constexpr Poly<16> kMdsColumn = [] {
  Poly<16> c{};
  for (std::size_t i = 0; i < 16; ++i) c[i] = static_cast<int64_t>(TIP5_MDS_COLUMN[i]);
  return c;
}();

}  // namespace lumera::tip5::internal::karatsuba
