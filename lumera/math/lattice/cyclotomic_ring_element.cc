#include "lumera/math/lattice/cyclotomic_ring_element.h"

#include <vector>

#include "lumera/math/internal/debug_text.h"

namespace lumera::math::lattice {
namespace {

// A primitive 128th root of unity: the fifth power of the field's standard one,
// 17870292113338400769. psi^64 = -1, so the odd powers of psi are the roots of X^64 + 1.
constexpr uint64_t kPsi = 2198989700608;

constexpr unsigned bitrev6(unsigned k) {
  unsigned r = 0;
  for (int bit = 0; bit < 6; ++bit) r |= ((k >> bit) & 1u) << (5 - bit);
  return r;
}

// zeta[k] = psi^bitrev6(k) for k = 1..63 (zeta[1] = 2^48, zeta[2] = 2^24); zeta[0] is unused.
constexpr std::array<BFieldElement, kRingDegree> kZeta = [] {
  std::array<BFieldElement, kRingDegree> zeta{};
  for (unsigned k = 1; k < kRingDegree; ++k) zeta[k] = BFieldElement(kPsi).mod_pow_u64(bitrev6(k));
  return zeta;
}();
static_assert(kZeta[1] == BFieldElement(1ull << 48) && kZeta[2] == BFieldElement(1ull << 24));

// The bit counts of the eight bytes of w, each in its own byte (branch-free, no table).
constexpr uint64_t byte_popcounts(uint64_t w) {
  w -= (w >> 1) & 0x5555'5555'5555'5555ull;
  w = (w & 0x3333'3333'3333'3333ull) + ((w >> 2) & 0x3333'3333'3333'3333ull);
  return (w + (w >> 4)) & 0x0F0F'0F0F'0F0F'0F0Full;
}

// Moves byte k (k = 0..3) of c to bits 48 - 16k: popcount(b0) * 2^48 + ... + popcount(b3).
constexpr int64_t lanes(uint64_t c) {
  return static_cast<int64_t>(((c & 0xFF) << 48) | (((c >> 8) & 0xFF) << 32) |
                              (((c >> 16) & 0xFF) << 16) | ((c >> 24) & 0xFF));
}

// One stage of the transform with half-length kHalf, in place; fixed bounds let the compiler
// unroll it.
template <std::size_t kHalf>
inline void ntt_stage(BFieldElement* a) {
  constexpr std::size_t kBlocks = kRingDegree / (2 * kHalf);
  for (std::size_t block = 0; block < kBlocks; ++block) {
    const BFieldElement z = kZeta[kBlocks + block];
    BFieldElement* lo = a + 2 * kHalf * block;
    BFieldElement* hi = lo + kHalf;
    for (std::size_t j = 0; j < kHalf; ++j) {
      // Both entries are read before either is written.
      const BFieldElement u = lo[j];
      const BFieldElement t = z * hi[j];
      hi[j] = u - t;
      lo[j] = u + t;
    }
  }
}

}  // namespace

CyclotomicRingElement CyclotomicRingElement::sample_short(
    std::span<const uint8_t, kShortSampleBytes> bytes) {
  CyclotomicRingElement out;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    // b0 is the lowest byte of the little-endian word.
    uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[8 * i + k];
    const uint64_t counts = byte_popcounts(word);
    // |d| < 2^52, so a negative d maps to p + d without overflow.
    const int64_t d = lanes(counts) - lanes(counts >> 32);
    const uint64_t v =
        static_cast<uint64_t>(d) + (BFieldElement::kP & -static_cast<uint64_t>(d < 0));
    out.coefficients[i] = BFieldElement(v);
  }
  return out;
}

CyclotomicRingElement CyclotomicRingElement::sample_uniform(
    std::span<const uint8_t, kUniformSampleBytes> bytes) {
  CyclotomicRingElement out;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    const uint8_t* chunk = bytes.data() + 9 * i;
    uint64_t low = 0;
    for (int k = 1; k <= 8; ++k) low = (low << 8) | chunk[k];
    // hi * 2^64 + low = hi * (2^32 - 1) + low (mod p), since 2^64 = 2^32 - 1 (mod p).
    const uint64_t high = uint64_t{chunk[0]} * 0xFFFF'FFFFull;
    out.coefficients[i] = BFieldElement(low) + BFieldElement(high);
  }
  return out;
}

std::string CyclotomicRingElement::debug_string(DebugStyle style) const {
  return internal::debug_record(
      "CyclotomicRingElement",
      {{"coefficients", internal::debug_list_of<BFieldElement>(coefficients, style)}}, style);
}

CyclotomicRingElement operator+(const CyclotomicRingElement& a, const CyclotomicRingElement& b) {
  CyclotomicRingElement out;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    out.coefficients[i] = a.coefficients[i] + b.coefficients[i];
  }
  return out;
}

CyclotomicRingElement operator*(const CyclotomicRingElement& a, const CyclotomicRingElement& b) {
  CyclotomicRingElement out;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    out.coefficients[i] = a.coefficients[i] * b.coefficients[i];
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const CyclotomicRingElement& e) {
  return os << e.debug_string();
}

std::string debug_string(std::span<const CyclotomicRingElement> elements, DebugStyle style) {
  return internal::debug_list_of(elements, style);
}

// Six radix-2 stages, half-lengths h = 32 down to 1. Block i of a stage with b blocks holds
// f mod (X^(2h) - z^2) for z = zeta[b + i]; with f = lo + X^h * hi, the residues modulo
// X^h - z and X^h + z are lo + z * hi and lo - z * hi. The first block holds f mod (X^64 + 1),
// as zeta[1]^2 = psi^64 = -1, and the last stage leaves the values in bit-reversed order.
void coset_ntt_noswap_64(std::span<BFieldElement, kRingDegree> a) {
  ntt_stage<32>(a.data());
  ntt_stage<16>(a.data());
  ntt_stage<8>(a.data());
  ntt_stage<4>(a.data());
  ntt_stage<2>(a.data());
  ntt_stage<1>(a.data());
}

}  // namespace lumera::math::lattice
