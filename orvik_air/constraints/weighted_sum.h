// WeightedSum: sum_k w_k * v_k of extension-field weights and base- or extension-field values
// with one Montgomery reduction per coefficient at the end instead of one per product; and
// linear_combination, the same for sums of base-by-extension products. A WeightedSum is a plain
// value, used by one thread at a time; linear_combination is a pure function.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace orvik_air::constraints {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

namespace internal {

// A sum of products of stored words, sum = carries * 2^128 + wide. Each product is below
// p^2 < 2^128 and the stored words are m = v * 2^64, so the sum is (sum_k v_k w_k) * 2^128.
struct WideSum {
  using u128 = unsigned __int128;

  u128 wide = 0;
  uint64_t carries = 0;

  // Adds a * b. REQUIRES: a < p, b <= p.
  void add(uint64_t a, uint64_t b) { add_wide(u128{a} * b); }
  // Adds the stored word m of v as m * 2^64 = v * 2^128. REQUIRES: m < p.
  void add_stored(uint64_t m) { add_wide(u128{m} << 64); }
  void add_wide(u128 x) {
    wide += x;
    carries += static_cast<uint64_t>(wide < x);
  }
  // The element whose stored word is sum * 2^-64 mod p. As 2^64 = 2^32 - 1 mod p, the high
  // part carries * 2^64 + hi equals h = hi + carries * (2^32 - 1), which is brought below p
  // so that the Montgomery reduction of h * 2^64 + lo ends canonical.
  [[nodiscard]] BFieldElement reduce() const {
    constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p
    const auto lo = static_cast<uint64_t>(wide);
    const auto hi = static_cast<uint64_t>(wide >> 64);
    // carries < 2^32 (at most one a term), so c = carries * (2^32 - 1) < 2^64 - 2^32.
    const uint64_t c = (carries << 32) - carries;
    uint64_t folded;
    if (__builtin_add_overflow(hi, c, &folded)) {
      // h = 2^64 + folded = folded + (2^32 - 1), and folded < c, so the sum stays below p.
      folded += kEpsilon;
    }
    if (folded >= BFieldElement::kP) folded -= BFieldElement::kP;
    return BFieldElement::from_raw(BFieldElement::montyred((u128{folded} << 64) | lo));
  }
};

// Adds b * x into the sums of x's three coefficients. REQUIRES: b <= p.
inline void add_scaled(std::span<WideSum, 3> sums, const XFieldElement& x, uint64_t b) {
  sums[0].add(x.coefficients[0].raw(), b);
  sums[1].add(x.coefficients[1].raw(), b);
  sums[2].add(x.coefficients[2].raw(), b);
}

}  // namespace internal

// The two add functions stay out of line: the generated evaluators call them hundreds of times
// in one function, where inlining them makes the compiler take a third longer for no speed.
class WeightedSum {
 public:
  // Adds w * v: three word products.
  [[gnu::noinline]] void add(const XFieldElement& w, BFieldElement v) {
    internal::add_scaled(std::span<internal::WideSum, 3>(slot_, 3), w, v.raw());
  }
  // Adds w * v: the nine word products of the schoolbook product, into the coefficients of
  // x^0 .. x^4 before the reduction by x^3 = x - 1.
  [[gnu::noinline]] void add(const XFieldElement& w, const XFieldElement& v) {
    const uint64_t a0 = w.coefficients[0].raw(), a1 = w.coefficients[1].raw(),
                   a2 = w.coefficients[2].raw();
    const uint64_t b0 = v.coefficients[0].raw(), b1 = v.coefficients[1].raw(),
                   b2 = v.coefficients[2].raw();
    slot_[0].add(a0, b0);
    slot_[1].add(a0, b1);
    slot_[1].add(a1, b0);
    slot_[2].add(a0, b2);
    slot_[2].add(a1, b1);
    slot_[2].add(a2, b0);
    slot_[3].add(a1, b2);
    slot_[3].add(a2, b1);
    slot_[4].add(a2, b2);
  }

  // The sum: s_0 - s_3 + (s_1 + s_3 - s_4) x + (s_2 + s_4) x^2, as x^3 = x - 1, x^4 = x^2 - x.
  [[nodiscard]] XFieldElement value() const {
    const BFieldElement s0 = slot_[0].reduce(), s1 = slot_[1].reduce(), s2 = slot_[2].reduce(),
                        s3 = slot_[3].reduce(), s4 = slot_[4].reduce();
    return {s0 - s3, s1 + s3 - s4, s2 + s4};
  }

 private:
  internal::WideSum slot_[5];
};

// One term b * x of a linear combination. The reference must outlive the call it is passed to
// (a temporary of the calling expression does).
struct ScaledTerm {
  BFieldElement b;
  const XFieldElement& x;
};

// sum_plus b * x - sum_minus b * x + c: three word products a term, each coefficient reduced
// once at the end; the value of the sum reduced at every step. Out of line for the compile
// time of the generated evaluators, which call it once a sum.
[[gnu::noinline]] inline XFieldElement linear_combination(std::span<const ScaledTerm> plus,
                                                          std::span<const ScaledTerm> minus,
                                                          BFieldElement c) {
  internal::WideSum s[3];
  for (const ScaledTerm& t : plus) internal::add_scaled(s, t.x, t.b.raw());
  // -b * x as (p - b) * x: p - b <= p, as add_scaled needs.
  for (const ScaledTerm& t : minus) internal::add_scaled(s, t.x, BFieldElement::kP - t.b.raw());
  s[0].add_stored(c.raw());
  return {s[0].reduce(), s[1].reduce(), s[2].reduce()};
}
// The same over lists written in place, as the generated evaluators write them.
inline XFieldElement linear_combination(std::initializer_list<ScaledTerm> plus,
                                        std::initializer_list<ScaledTerm> minus,
                                        BFieldElement c = {}) {
  return linear_combination(std::span(plus.begin(), plus.size()),
                            std::span(minus.begin(), minus.size()), c);
}

// One term a * b of a sum of base-field products.
struct ProductTerm {
  BFieldElement a;
  BFieldElement b;
};

// sum_plus a * b - sum_minus a * b + c: one word product a term, reduced once at the end. Out
// of line for the compile time of the generated evaluators, which call it once a sum.
[[gnu::noinline]] inline BFieldElement sum_of_products(std::span<const ProductTerm> plus,
                                                       std::span<const ProductTerm> minus,
                                                       BFieldElement c) {
  internal::WideSum s;
  for (const ProductTerm& t : plus) s.add(t.a.raw(), t.b.raw());
  // -a * b as a * (p - b): p - b <= p, as add needs.
  for (const ProductTerm& t : minus) s.add(t.a.raw(), BFieldElement::kP - t.b.raw());
  s.add_stored(c.raw());
  return s.reduce();
}
// The same over lists written in place, as the generated evaluators write them.
inline BFieldElement sum_of_products(std::initializer_list<ProductTerm> plus,
                                     std::initializer_list<ProductTerm> minus,
                                     BFieldElement c = {}) {
  return sum_of_products(std::span(plus.begin(), plus.size()),
                         std::span(minus.begin(), minus.size()), c);
}

// a * b as the operator gives it, with three reductions instead of nine: each coefficient of
// the product reduced by x^3 = x - 1 summed from word products, -a_i b_j as a_i (p - b_j).
[[gnu::noinline]] inline XFieldElement extension_product(const XFieldElement& a,
                                                         const XFieldElement& b) {
  const uint64_t a0 = a.coefficients[0].raw(), a1 = a.coefficients[1].raw(),
                 a2 = a.coefficients[2].raw();
  const uint64_t b0 = b.coefficients[0].raw(), b1 = b.coefficients[1].raw(),
                 b2 = b.coefficients[2].raw();
  const uint64_t minus_b1 = BFieldElement::kP - b1, minus_b2 = BFieldElement::kP - b2;
  internal::WideSum s0, s1, s2;
  s0.add(a0, b0);  // a0 b0 - a1 b2 - a2 b1
  s0.add(a1, minus_b2);
  s0.add(a2, minus_b1);
  s1.add(a0, b1);  // a0 b1 + a1 b0 + a1 b2 + a2 b1 - a2 b2
  s1.add(a1, b0);
  s1.add(a1, b2);
  s1.add(a2, b1);
  s1.add(a2, minus_b2);
  s2.add(a0, b2);  // a0 b2 + a1 b1 + a2 b0 + a2 b2
  s2.add(a1, b1);
  s2.add(a2, b0);
  s2.add(a2, b2);
  return {s0.reduce(), s1.reduce(), s2.reduce()};
}

}  // namespace orvik_air::constraints
