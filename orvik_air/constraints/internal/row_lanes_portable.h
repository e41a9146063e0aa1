// Row lanes in plain C++: kLanes consecutive rows side by side, each operation done lane by
// lane with the scalar field operations, so every lane equals the scalar evaluation of its row.
// The reference the vector levels are tested against, and the lane types of processors without
// them. Plain values; safe on any thread.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/internal/column_rows.h"
#include "orvik_air/constraints/weighted_sum.h"

namespace orvik_air::constraints::internal::lanes_portable {

inline constexpr std::size_t kLanes = 4;

// kLanes base-field elements.
struct B {
  BFieldElement v[kLanes];
};

// kLanes extension-field elements as three coefficient planes.
struct X {
  B c[3];

  [[nodiscard]] XFieldElement lane(std::size_t l) const {
    return {c[0].v[l], c[1].v[l], c[2].v[l]};
  }
  void set_lane(std::size_t l, const XFieldElement& x) {
    for (std::size_t k = 0; k < 3; ++k) c[k].v[l] = x.coefficients[k];
  }
};

// Column j of rows r .. r + kLanes - 1 of a column-major table at first[j * stride + l].
class MainRows : public ColumnRows<BFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  // REQUIRES: j < size().
  [[nodiscard]] B operator[](std::size_t j) const {
    B b;
    for (std::size_t l = 0; l < kLanes; ++l) b.v[l] = column(j)[l];
    return b;
  }
};

class AuxRows : public ColumnRows<XFieldElement> {
 public:
  using ColumnRows::ColumnRows;
  // REQUIRES: j < size().
  [[nodiscard]] X operator[](std::size_t j) const {
    X x;
    for (std::size_t l = 0; l < kLanes; ++l) x.set_lane(l, column(j)[l]);
    return x;
  }
};

// out[0 .. kLanes).
inline void store(const X& x, XFieldElement* out) {
  for (std::size_t l = 0; l < kLanes; ++l) out[l] = x.lane(l);
}

[[nodiscard]] inline B broadcast(BFieldElement b) {
  B r;
  for (BFieldElement& e : r.v) e = b;
  return r;
}
[[nodiscard]] inline X broadcast(const XFieldElement& x) {
  X r;
  for (std::size_t l = 0; l < kLanes; ++l) r.set_lane(l, x);
  return r;
}

// Base-field lanes: lane by lane. Out of line, as the heavy operations, for the compile time of
// the generated evaluators (thousands of calls in one function).
[[gnu::noinline]] inline B operator+(const B& a, const B& b) {
  B r;
  for (std::size_t l = 0; l < kLanes; ++l) r.v[l] = a.v[l] + b.v[l];
  return r;
}
[[gnu::noinline]] inline B operator-(const B& a, const B& b) {
  B r;
  for (std::size_t l = 0; l < kLanes; ++l) r.v[l] = a.v[l] - b.v[l];
  return r;
}
[[gnu::noinline]] inline B operator*(const B& a, const B& b) {
  B r;
  for (std::size_t l = 0; l < kLanes; ++l) r.v[l] = a.v[l] * b.v[l];
  return r;
}
[[gnu::noinline]] inline B operator-(const B& a) {
  B r;
  for (std::size_t l = 0; l < kLanes; ++l) r.v[l] = -a.v[l];
  return r;
}
[[nodiscard]] inline B operator+(const B& a, BFieldElement b) { return a + broadcast(b); }
[[nodiscard]] inline B operator-(const B& a, BFieldElement b) { return a - broadcast(b); }
[[nodiscard]] inline B operator*(const B& a, BFieldElement b) { return a * broadcast(b); }
[[nodiscard]] inline B operator+(BFieldElement a, const B& b) { return broadcast(a) + b; }
[[nodiscard]] inline B operator-(BFieldElement a, const B& b) { return broadcast(a) - b; }
[[nodiscard]] inline B operator*(BFieldElement a, const B& b) { return broadcast(a) * b; }

// Extension-field lanes: the sums plane by plane, the products through the scalar operators.
[[nodiscard]] inline X operator+(const X& a, const X& b) {
  return {a.c[0] + b.c[0], a.c[1] + b.c[1], a.c[2] + b.c[2]};
}
[[nodiscard]] inline X operator-(const X& a, const X& b) {
  return {a.c[0] - b.c[0], a.c[1] - b.c[1], a.c[2] - b.c[2]};
}
[[nodiscard]] inline X operator-(const X& a) { return {-a.c[0], -a.c[1], -a.c[2]}; }
[[gnu::noinline]] inline X operator*(const X& a, const X& b) {
  X r;
  for (std::size_t l = 0; l < kLanes; ++l) r.set_lane(l, a.lane(l) * b.lane(l));
  return r;
}
[[nodiscard]] inline X operator+(const X& a, const B& b) { return {a.c[0] + b, a.c[1], a.c[2]}; }
[[nodiscard]] inline X operator+(const B& a, const X& b) { return {a + b.c[0], b.c[1], b.c[2]}; }
[[nodiscard]] inline X operator-(const X& a, const B& b) { return {a.c[0] - b, a.c[1], a.c[2]}; }
[[nodiscard]] inline X operator-(const B& a, const X& b) { return {a - b.c[0], -b.c[1], -b.c[2]}; }
[[nodiscard]] inline X operator*(const X& a, const B& b) {
  return {a.c[0] * b, a.c[1] * b, a.c[2] * b};
}
[[nodiscard]] inline X operator*(const B& a, const X& b) { return b * a; }
[[nodiscard]] inline X operator+(const X& a, const XFieldElement& b) { return a + broadcast(b); }
[[nodiscard]] inline X operator-(const X& a, const XFieldElement& b) { return a - broadcast(b); }
[[nodiscard]] inline X operator*(const X& a, const XFieldElement& b) { return a * broadcast(b); }
[[nodiscard]] inline X operator+(const XFieldElement& a, const X& b) { return broadcast(a) + b; }
[[nodiscard]] inline X operator-(const XFieldElement& a, const X& b) { return broadcast(a) - b; }
[[nodiscard]] inline X operator*(const XFieldElement& a, const X& b) { return broadcast(a) * b; }
[[nodiscard]] inline X operator+(const X& a, BFieldElement b) { return a + broadcast(b); }
[[nodiscard]] inline X operator-(const X& a, BFieldElement b) { return a - broadcast(b); }
[[nodiscard]] inline X operator*(const X& a, BFieldElement b) { return a * broadcast(b); }
[[nodiscard]] inline X operator+(BFieldElement a, const X& b) { return broadcast(a) + b; }
[[nodiscard]] inline X operator-(BFieldElement a, const X& b) { return broadcast(a) - b; }
[[nodiscard]] inline X operator*(BFieldElement a, const X& b) { return b * broadcast(a); }
[[nodiscard]] inline X operator+(const B& a, const XFieldElement& b) { return a + broadcast(b); }
[[nodiscard]] inline X operator-(const B& a, const XFieldElement& b) { return a - broadcast(b); }
[[nodiscard]] inline X operator*(const B& a, const XFieldElement& b) { return a * broadcast(b); }
[[nodiscard]] inline X operator+(const XFieldElement& a, const B& b) { return broadcast(a) + b; }
[[nodiscard]] inline X operator-(const XFieldElement& a, const B& b) { return broadcast(a) - b; }
[[nodiscard]] inline X operator*(const XFieldElement& a, const B& b) { return broadcast(a) * b; }

// The scalar extension_product on each lane; equal to a * b.
[[gnu::noinline]] inline X extension_product(const X& a, const X& b) {
  X r;
  for (std::size_t l = 0; l < kLanes; ++l) {
    r.set_lane(l, constraints::extension_product(a.lane(l), b.lane(l)));
  }
  return r;
}
[[nodiscard]] inline X extension_product(const X& a, const XFieldElement& b) {
  return extension_product(a, broadcast(b));
}
[[nodiscard]] inline X extension_product(const XFieldElement& a, const X& b) {
  return extension_product(broadcast(a), b);
}
[[nodiscard]] inline XFieldElement extension_product(const XFieldElement& a,
                                                     const XFieldElement& b) {
  return constraints::extension_product(a, b);
}

// One term b * x of a linear combination, as lane copies.
struct ScaledTerm {
  ScaledTerm(const B& b, const X& x) : b(b), x(x) {}
  ScaledTerm(BFieldElement b, const X& x) : b(broadcast(b)), x(x) {}
  ScaledTerm(const B& b, const XFieldElement& x) : b(b), x(broadcast(x)) {}
  ScaledTerm(BFieldElement b, const XFieldElement& x) : b(broadcast(b)), x(broadcast(x)) {}

  B b;
  X x;
};

// sum(plus b * x) - sum(minus b * x) + c, each product and sum with the scalar operators.
[[gnu::noinline]] inline X linear_combination(std::initializer_list<ScaledTerm> plus,
                                              std::initializer_list<ScaledTerm> minus, const B& c) {
  X r{c, broadcast(BFieldElement()), broadcast(BFieldElement())};
  for (const ScaledTerm& t : plus) r = r + t.b * t.x;
  for (const ScaledTerm& t : minus) r = r - t.b * t.x;
  return r;
}
[[nodiscard]] inline X linear_combination(std::initializer_list<ScaledTerm> plus,
                                          std::initializer_list<ScaledTerm> minus,
                                          BFieldElement c = {}) {
  return linear_combination(plus, minus, broadcast(c));
}

// One term a * b of a sum of base-field products, as lane copies.
struct ProductTerm {
  ProductTerm(const B& a, const B& b) : a(a), b(b) {}
  ProductTerm(BFieldElement a, const B& b) : a(broadcast(a)), b(b) {}
  ProductTerm(const B& a, BFieldElement b) : a(a), b(broadcast(b)) {}

  B a;
  B b;
};

// sum(plus a * b) - sum(minus a * b) + c, with the scalar operators.
[[gnu::noinline]] inline B sum_of_products(std::initializer_list<ProductTerm> plus,
                                           std::initializer_list<ProductTerm> minus, const B& c) {
  B r = c;
  for (const ProductTerm& t : plus) r = r + t.a * t.b;
  for (const ProductTerm& t : minus) r = r - t.a * t.b;
  return r;
}
[[nodiscard]] inline B sum_of_products(std::initializer_list<ProductTerm> plus,
                                       std::initializer_list<ProductTerm> minus,
                                       BFieldElement c = {}) {
  return sum_of_products(plus, minus, broadcast(c));
}

// sum_k w_k * v_k, each lane its own scalar WeightedSum.
class WeightedSum {
 public:
  [[gnu::noinline]] void add(const XFieldElement& w, const B& v) {
    for (std::size_t l = 0; l < kLanes; ++l) lane_[l].add(w, v.v[l]);
  }
  [[gnu::noinline]] void add(const XFieldElement& w, const X& v) {
    for (std::size_t l = 0; l < kLanes; ++l) lane_[l].add(w, v.lane(l));
  }
  [[nodiscard]] X value() const {
    X r;
    for (std::size_t l = 0; l < kLanes; ++l) r.set_lane(l, lane_[l].value());
    return r;
  }

 private:
  constraints::WeightedSum lane_[kLanes];
};

}  // namespace orvik_air::constraints::internal::lanes_portable
