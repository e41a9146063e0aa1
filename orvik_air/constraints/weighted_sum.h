// WeightedSum: sum_k w_k * v_k of extension-field weights and base- or extension-field values
// with one Montgomery reduction per coefficient at the end instead of one per product. A plain
// value, used by one thread at a time.
#pragma once

#include <cstdint>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace orvik_air::constraints {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// The two add functions stay out of line: the generated evaluators call them hundreds of times
// in one function, where inlining them makes the compiler take a third longer for no speed.
class WeightedSum {
 public:
  // Adds w * v: three word products.
  [[gnu::noinline]] void add(const XFieldElement& w, BFieldElement v) {
    const uint64_t b = v.raw();
    slot_[0].add(w.coefficients[0].raw(), b);
    slot_[1].add(w.coefficients[1].raw(), b);
    slot_[2].add(w.coefficients[2].raw(), b);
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
  using u128 = unsigned __int128;

  // A sum of products of stored words, sum = carries * 2^128 + wide. Each product is below
  // p^2 < 2^128 and the stored words are m = v * 2^64, so the sum is (sum_k v_k w_k) * 2^128.
  struct Slot {
    u128 wide = 0;
    uint64_t carries = 0;

    void add(uint64_t a, uint64_t b) {
      const u128 product = u128{a} * b;
      wide += product;
      carries += static_cast<uint64_t>(wide < product);
    }
    // The element whose stored word is sum * 2^-64 mod p. As 2^64 = 2^32 - 1 mod p, the high
    // part carries * 2^64 + hi equals h = hi + carries * (2^32 - 1), which is brought below p
    // so that the Montgomery reduction of h * 2^64 + lo ends canonical.
    [[nodiscard]] BFieldElement reduce() const {
      constexpr uint64_t kEpsilon = 0xFFFF'FFFF;  // = 2^64 mod p
      const auto lo = static_cast<uint64_t>(wide);
      const auto hi = static_cast<uint64_t>(wide >> 64);
      // carries < 2^32 (at most one a product), so h < 2^64 + 2^64 and one fold is enough.
      const u128 h = u128{hi} + u128{carries} * kEpsilon;
      uint64_t folded = static_cast<uint64_t>(h);
      if (static_cast<uint64_t>(h >> 64) != 0) {
        // h = 2^64 + folded = folded + (2^32 - 1), and folded < 2^32 * (2^32 - 1) here.
        folded += kEpsilon;
      }
      if (folded >= BFieldElement::kP) folded -= BFieldElement::kP;
      return BFieldElement::from_raw(BFieldElement::montyred((u128{folded} << 64) | lo));
    }
  };

  Slot slot_[5];
};

}  // namespace orvik_air::constraints
