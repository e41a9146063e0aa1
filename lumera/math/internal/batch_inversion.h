// Montgomery's batch inversion over either field. Pure; safe on any thread.
#pragma once

#include <vector>

#include "lumera/panic.h"

namespace lumera::math::internal {

// One inversion and about 3n products; throws Panic at the first zero, before inverting.
template <typename F>
std::vector<F> batch_inversion(std::vector<F> elements) {
  const std::size_t n = elements.size();
  if (n == 0) return {};
  std::vector<F> scratch(n);
  F acc = F::one();
  for (std::size_t i = 0; i < n; ++i) {
    if (elements[i].is_zero()) panic("Cannot do batch inversion on zero");
    scratch[i] = acc;
    acc *= elements[i];
  }
  F inv = acc.inverse();
  for (std::size_t i = n; i-- > 0;) {
    const F t = elements[i];
    elements[i] = inv * scratch[i];
    inv *= t;
  }
  return elements;
}

}  // namespace lumera::math::internal
