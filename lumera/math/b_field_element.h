// BFieldElement: an element of the prime field p = 2^64 - 2^32 + 1, held in Montgomery form.
// Plain value; every operation is pure and safe on any thread.
#pragma once

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "lumera/binary.h"

namespace lumera::math {

// How a Debug text prints its integers.
enum class IntRadix { kDecimal, kLowerHex, kUpperHex };

// The two Debug shapes: compact on one line, or pretty (alternate) over several lines.
struct DebugStyle {
  bool pretty = false;
  IntRadix radix = IntRadix::kDecimal;
};

// A source of uniformly random 64-bit words.
template <typename G>
concept WordSource = requires(G& g) {
  { g() } -> std::convertible_to<uint64_t>;
};

class BFieldElement {
 public:
  static constexpr uint64_t kP = 0xFFFF'FFFF'0000'0001;
  // = 2^128 mod p; multiplying by it and reducing brings an integer into Montgomery form.
  static constexpr uint64_t kR2 = 0xFFFF'FFFE'0000'0001;
  // One in stored form (= 2^64 mod p).
  static constexpr uint64_t kMontyOne = 0xFFFF'FFFF;

  constexpr BFieldElement() = default;
  // The element x mod p; any u64 is accepted.
  constexpr explicit BFieldElement(uint64_t x) : m_(montyred(u128{x} * kR2)) {}

  [[nodiscard]] static constexpr BFieldElement zero() { return BFieldElement(); }
  [[nodiscard]] static constexpr BFieldElement one() { return from_raw(kMontyOne); }
  // v mod p: a negative v gives p + v.
  [[nodiscard]] static constexpr BFieldElement from_i32(int32_t v) {
    return v >= 0 ? BFieldElement(static_cast<uint64_t>(v))
                  : BFieldElement(kP - static_cast<uint64_t>(-static_cast<int64_t>(v)));
  }
  // The element whose stored (Montgomery) word is `m`. REQUIRES: m < p.
  [[nodiscard]] static constexpr BFieldElement from_raw(uint64_t m) {
    BFieldElement e;
    e.m_ = m;
    return e;
  }

  // The canonical value in [0, p).
  [[nodiscard]] constexpr uint64_t value() const { return montyred(m_); }
  // The stored Montgomery word m = v * 2^64 mod p.
  [[nodiscard]] constexpr uint64_t raw() const { return m_; }
  [[nodiscard]] constexpr bool is_zero() const { return m_ == 0; }
  [[nodiscard]] constexpr bool is_one() const { return m_ == kMontyOne; }

  friend constexpr BFieldElement operator+(BFieldElement a, BFieldElement b) {
    // a + b if a < p - b, else a - (p - b); both wrap to the right word.
    const uint64_t t = kP - b.m_;
    const uint64_t d = a.m_ - t;
    return from_raw(d + (kP & (0 - static_cast<uint64_t>(a.m_ < t))));
  }
  friend constexpr BFieldElement operator-(BFieldElement a, BFieldElement b) {
    const uint64_t d = a.m_ - b.m_;
    return from_raw(d + (kP & (0 - static_cast<uint64_t>(a.m_ < b.m_))));
  }
  friend constexpr BFieldElement operator-(BFieldElement a) { return BFieldElement() - a; }
  friend constexpr BFieldElement operator*(BFieldElement a, BFieldElement b) {
    return from_raw(montyred(u128{a.m_} * b.m_));
  }
  constexpr BFieldElement& operator+=(BFieldElement b) { return *this = *this + b; }
  constexpr BFieldElement& operator-=(BFieldElement b) { return *this = *this - b; }
  constexpr BFieldElement& operator*=(BFieldElement b) { return *this = *this * b; }
  friend constexpr bool operator==(BFieldElement, BFieldElement) = default;

  [[nodiscard]] constexpr BFieldElement square() const { return *this * *this; }
  // x^e by square-and-multiply; x^0 = 1.
  [[nodiscard]] constexpr BFieldElement mod_pow_u64(uint64_t e) const {
    BFieldElement acc = one(), base = *this;
    for (; e != 0; e >>= 1) {
      if (e & 1) acc *= base;
      base = base.square();
    }
    return acc;
  }
  // x^(2^k), by k squarings.
  [[nodiscard]] constexpr BFieldElement square_n(int k) const {
    BFieldElement x = *this;
    for (int i = 0; i < k; ++i) x = x.square();
    return x;
  }

  // The multiplicative inverse. Throws Panic on zero.
  [[nodiscard]] BFieldElement inverse() const;
  // The inverse, or zero for zero.
  [[nodiscard]] BFieldElement inverse_or_zero() const {
    return is_zero() ? BFieldElement() : inverse();
  }

  // The Montgomery reduction x * 2^-64 mod p of a 128-bit x, in [0, p).
  [[nodiscard]] static constexpr uint64_t montyred(unsigned __int128 x) {
    const uint64_t lo = static_cast<uint64_t>(x);
    const uint64_t hi = static_cast<uint64_t>(x >> 64);
    uint64_t a;
    const bool e = __builtin_add_overflow(lo, lo << 32, &a);
    const uint64_t b = a - (a >> 32) - e;
    uint64_t r;
    const bool borrow = __builtin_sub_overflow(hi, b, &r);
    // On borrow add p, which modulo 2^64 is subtracting 2^32 - 1 (an all-ones mask >> 32).
    return r - ((uint64_t{0} - borrow) >> 32);
  }

  // Display: up to 256 plainly, from p - 256 on as "-" and p - v, else 20 zero-padded digits.
  [[nodiscard]] std::string to_string() const;
  // Debug: "BFieldElement(v)" in the style's shape and radix.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

  // Compact binary form: the canonical value, 8 bytes little-endian. The reader takes any
  // word modulo p and fails only on a short input.
  void encode_binary(BinaryWriter& w) const { w.put_u64(value()); }
  [[nodiscard]] static tl::expected<BFieldElement, BinaryError> decode_binary(BinaryReader& r) {
    return r.u64().map([](uint64_t v) { return BFieldElement(v); });
  }
  // JSON form: the canonical value as an unsigned integer; the reader takes any u64 modulo p.
  [[nodiscard]] nlohmann::json to_json() const;
  [[nodiscard]] static tl::expected<BFieldElement, std::string> from_json(const nlohmann::json& j);

 private:
  using u128 = unsigned __int128;
  uint64_t m_ = 0;
};

using BFieldElements = std::vector<BFieldElement>;

std::ostream& operator<<(std::ostream& os, BFieldElement e);

// Replaces every element by its inverse with one inversion and about 3n products.
// Throws Panic "Cannot do batch inversion on zero" at the first zero, before inverting.
[[nodiscard]] std::vector<BFieldElement> batch_inversion(std::vector<BFieldElement> elements);

// A primitive n-th root of unity for n = 0 (one) and n = 2^k with k <= 32; none otherwise.
[[nodiscard]] std::optional<BFieldElement> primitive_root_of_unity(uint64_t n);

// The standard-uniform draw of a field element: one word, or two when the first one's low
// product half lies above 2^64 - p. No rejection loop.
template <WordSource G>
[[nodiscard]] BFieldElement sample_bfield_element(G& rng) {
  using u128 = unsigned __int128;
  const u128 x = u128{static_cast<uint64_t>(rng())} * BFieldElement::kP;
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  const uint64_t lo = static_cast<uint64_t>(x);
  if (lo > 0xFFFF'FFFFull) {
    const u128 y = u128{static_cast<uint64_t>(rng())} * BFieldElement::kP;
    const uint64_t hi2 = static_cast<uint64_t>(y >> 64);
    if (lo + hi2 < lo) ++hi;
  }
  return BFieldElement(hi);
}

}  // namespace lumera::math

// "{}" prints the Display form; format options have no effect on it.
template <>
struct fmt::formatter<lumera::math::BFieldElement> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  template <typename Context>
  auto format(lumera::math::BFieldElement e, Context& ctx) const {
    const std::string s = e.to_string();
    return std::copy(s.begin(), s.end(), ctx.out());
  }
};
