// Random fields elements and polynomials for the polynomial tests.
#pragma once

#include <random>
#include <type_traits>
#include <vector>

#include "lumera/math/polynomial.h"

namespace lumera::math::testing_support {

template <typename F>
F random_element(std::mt19937_64& rng) {
  if constexpr (std::is_same_v<F, BFieldElement>) {
    return sample_bfield_element(rng);
  } else {
    return sample_xfield_element(rng);
  }
}

template <typename F>
std::vector<F> random_elements(std::size_t n, std::mt19937_64& rng) {
  std::vector<F> out(n);
  for (F& e : out) e = random_element<F>(rng);
  return out;
}

// A polynomial of exactly `degree` (nonzero leading coefficient); the zero polynomial for -1.
template <typename F>
Polynomial<F> random_poly(int64_t degree, std::mt19937_64& rng) {
  std::vector<F> c = random_elements<F>(static_cast<std::size_t>(degree + 1), rng);
  if (!c.empty() && c.back().is_zero()) c.back() = F::one();
  return Polynomial<F>(std::move(c));
}

// The coefficients up to the degree: polynomials compared without trailing zeros.
template <typename F>
std::vector<F> trimmed(const Polynomial<F>& p) {
  const auto c = p.coefficients().first(static_cast<std::size_t>(p.degree() + 1));
  return {c.begin(), c.end()};
}

template <typename F>
std::vector<F> stored(const Polynomial<F>& p) {
  return {p.coefficients().begin(), p.coefficients().end()};
}

// Horner's rule at every point.
template <typename F>
std::vector<F> evaluate_each(const Polynomial<F>& p, std::span<const F> points) {
  std::vector<F> out;
  for (const F& x : points) out.push_back(p.evaluate(x));
  return out;
}

}  // namespace lumera::math::testing_support
