// Division helpers in quasi-linear time, for the divide-and-conquer algorithms.
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>

#include "lumera/math/polynomial.h"

namespace lumera::math::internal {

// The first `n_terms` coefficients of 1 / a as a power series (Newton's iteration on NTT
// products). REQUIRES: a's constant coefficient is nonzero.
template <typename F>
[[nodiscard]] std::vector<F> power_series_inverse(std::span<const F> a, std::size_t n_terms);

// The remainder of a modulo b (b nonzero), with exactly deg(b) coefficients when
// deg(a) >= deg(b) and a copy of a otherwise: the remainder `naive_divide` gives, computed
// through the reversed quotient.
template <typename F>
[[nodiscard]] Polynomial<F> fast_remainder(const Polynomial<F>& a, const Polynomial<F>& b);

}  // namespace lumera::math::internal
