// CyclotomicRingElement: an element of F_p[X]/(X^64 + 1), the ring of the lattice KEM, with its
// 64-point forward transform and the samplers that expand bytes into ring elements.
// Plain values; every function is pure and safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "lumera/math/b_field_element.h"

namespace lumera::math::lattice {

inline constexpr std::size_t kRingDegree = 64;
// Bytes `sample_short` reads: one 8-byte word per coefficient.
inline constexpr std::size_t kShortSampleBytes = 8 * kRingDegree;
// Bytes `sample_uniform` reads: one 9-byte (72-bit) integer per coefficient.
inline constexpr std::size_t kUniformSampleBytes = 9 * kRingDegree;

// In coefficient form the polynomial sum of coefficients[i] * X^i; in evaluation form the
// values that `coset_ntt_noswap_64` produces. Which form an element is in is up to the caller.
struct CyclotomicRingElement {
  std::array<BFieldElement, kRingDegree> coefficients{};

  // The element of small coefficients of 512 bytes: coefficient i comes from the word
  // bytes[8i .. 8i + 7] = b0..b7 as sum over k < 4 of (popcount(b_k) - popcount(b_{k+4})) *
  // 2^(48 - 16k), taken modulo p. Each difference lies in -8..8 and keeps its own 16-bit lane.
  // The result is in coefficient form.
  [[nodiscard]] static CyclotomicRingElement sample_short(
      std::span<const uint8_t, kShortSampleBytes> bytes);

  // The element whose coefficient i is bytes[9i .. 9i + 8] read as a big-endian 72-bit
  // integer, taken modulo p. Used as it stands, as an element in evaluation form.
  [[nodiscard]] static CyclotomicRingElement sample_uniform(
      std::span<const uint8_t, kUniformSampleBytes> bytes);

  // Debug: "CyclotomicRingElement { coefficients: [BFieldElement(..), ...] }", or the pretty
  // shape with one entry per line.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

  friend bool operator==(const CyclotomicRingElement&, const CyclotomicRingElement&) = default;
};

// Coefficient-wise sum; the ring sum in either form.
[[nodiscard]] CyclotomicRingElement operator+(const CyclotomicRingElement& a,
                                              const CyclotomicRingElement& b);
// Entry-wise product; the ring product when both operands are in evaluation form.
[[nodiscard]] CyclotomicRingElement operator*(const CyclotomicRingElement& a,
                                              const CyclotomicRingElement& b);

std::ostream& operator<<(std::ostream& os, const CyclotomicRingElement& e);

// Debug of a list of ring elements: "[CyclotomicRingElement { .. }, ...]" ("[]" when empty), or
// the pretty shape with one entry per line.
[[nodiscard]] std::string debug_string(std::span<const CyclotomicRingElement> elements,
                                       DebugStyle style = {});

// Coefficient form to evaluation form, in place. With psi = 2198989700608, a primitive 128th
// root of unity, the output is out[k] = f(psi^(2 * bitrev6(k) + 1)) for the input polynomial f:
// its values at the 64 roots of X^64 + 1, in bit-reversed order. Entry-wise products of
// transforms are transforms of ring products. There is no inverse transform.
void coset_ntt_noswap_64(std::span<BFieldElement, kRingDegree> a);

}  // namespace lumera::math::lattice
