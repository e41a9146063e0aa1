// XFieldElement: an element of the cubic extension F_p[x] / (x^3 - x + 1).
// Plain value; every operation is pure and safe on any thread.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"

namespace lumera::math {

struct XFieldElement {
  // c0 + c1 x + c2 x^2.
  std::array<BFieldElement, 3> coefficients{};

  constexpr XFieldElement() = default;
  constexpr XFieldElement(BFieldElement c0, BFieldElement c1, BFieldElement c2)
      : coefficients{c0, c1, c2} {}
  // The lift (b, 0, 0).
  constexpr explicit XFieldElement(BFieldElement b) : coefficients{b, {}, {}} {}

  [[nodiscard]] static constexpr XFieldElement zero() { return XFieldElement(); }
  [[nodiscard]] static constexpr XFieldElement one() { return XFieldElement(BFieldElement::one()); }
  [[nodiscard]] constexpr bool is_zero() const {
    return coefficients[0].is_zero() && coefficients[1].is_zero() && coefficients[2].is_zero();
  }

  friend constexpr XFieldElement operator+(const XFieldElement& a, const XFieldElement& b) {
    return {a.coefficients[0] + b.coefficients[0], a.coefficients[1] + b.coefficients[1],
            a.coefficients[2] + b.coefficients[2]};
  }
  friend constexpr XFieldElement operator-(const XFieldElement& a, const XFieldElement& b) {
    return {a.coefficients[0] - b.coefficients[0], a.coefficients[1] - b.coefficients[1],
            a.coefficients[2] - b.coefficients[2]};
  }
  friend constexpr XFieldElement operator-(const XFieldElement& a) {
    return {-a.coefficients[0], -a.coefficients[1], -a.coefficients[2]};
  }
  // The schoolbook product reduced with x^3 = x - 1 and x^4 = x^2 - x.
  friend constexpr XFieldElement operator*(const XFieldElement& a, const XFieldElement& b) {
    const auto& [a0, a1, a2] = a.coefficients;
    const auto& [b0, b1, b2] = b.coefficients;
    const BFieldElement a0b0 = a0 * b0, a0b1 = a0 * b1, a0b2 = a0 * b2;
    const BFieldElement a1b0 = a1 * b0, a1b1 = a1 * b1, a1b2 = a1 * b2;
    const BFieldElement a2b0 = a2 * b0, a2b1 = a2 * b1, a2b2 = a2 * b2;
    return {a0b0 - a1b2 - a2b1, a0b1 + a1b0 + a1b2 + a2b1 - a2b2, a0b2 + a1b1 + a2b0 + a2b2};
  }
  friend constexpr XFieldElement operator*(const XFieldElement& a, BFieldElement b) {
    return {a.coefficients[0] * b, a.coefficients[1] * b, a.coefficients[2] * b};
  }
  friend constexpr XFieldElement operator*(BFieldElement b, const XFieldElement& a) {
    return a * b;
  }
  friend constexpr XFieldElement operator+(const XFieldElement& a, BFieldElement b) {
    return {a.coefficients[0] + b, a.coefficients[1], a.coefficients[2]};
  }
  friend constexpr XFieldElement operator+(BFieldElement b, const XFieldElement& a) {
    return a + b;
  }
  friend constexpr XFieldElement operator-(const XFieldElement& a, BFieldElement b) {
    return {a.coefficients[0] - b, a.coefficients[1], a.coefficients[2]};
  }
  friend constexpr XFieldElement operator-(BFieldElement b, const XFieldElement& a) {
    return {b - a.coefficients[0], -a.coefficients[1], -a.coefficients[2]};
  }
  constexpr XFieldElement& operator+=(const XFieldElement& b) { return *this = *this + b; }
  constexpr XFieldElement& operator-=(const XFieldElement& b) { return *this = *this - b; }
  constexpr XFieldElement& operator*=(const XFieldElement& b) { return *this = *this * b; }
  constexpr XFieldElement& operator*=(BFieldElement b) { return *this = *this * b; }
  friend constexpr bool operator==(const XFieldElement&, const XFieldElement&) = default;

  [[nodiscard]] constexpr XFieldElement square() const { return *this * *this; }
  // x^e by right-to-left square-and-multiply; x^0 = 1.
  [[nodiscard]] constexpr XFieldElement mod_pow_u64(uint64_t e) const {
    XFieldElement acc = one(), base = *this;
    for (; e != 0; e >>= 1) {
      if (e & 1) acc *= base;
      base = base.square();
    }
    return acc;
  }

  // The multiplicative inverse. Throws Panic on zero.
  [[nodiscard]] XFieldElement inverse() const;

  // Debug: XFieldElement { coefficients: [BFieldElement(c0), ...] } in the style's shape.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;
};

using XFieldElements = std::vector<XFieldElement>;

std::ostream& operator<<(std::ostream& os, const XFieldElement& e);

// Debug of a list: "[e0, e1]" of the elements' Debug forms, "[]" when empty.
[[nodiscard]] std::string debug_string(std::span<const XFieldElement> elements,
                                       DebugStyle style = {});
// Debug of an optional element: "Some(e)" of its Debug form, or "None".
[[nodiscard]] std::string debug_string(const std::optional<XFieldElement>& element,
                                       DebugStyle style = {});

// As batch_inversion of base-field elements. Throws Panic "Cannot do batch inversion on zero".
[[nodiscard]] std::vector<XFieldElement> batch_inversion(std::vector<XFieldElement> elements);

// Three base-field draws, assigned to c0, c1, c2 in that order.
template <WordSource G>
[[nodiscard]] XFieldElement sample_xfield_element(G& rng) {
  const BFieldElement c0 = sample_bfield_element(rng);
  const BFieldElement c1 = sample_bfield_element(rng);
  const BFieldElement c2 = sample_bfield_element(rng);
  return {c0, c1, c2};
}

}  // namespace lumera::math
