// ModuleElement<N>: a vector of N ring elements, the module of the lattice KEM (N = 4).
// Plain values; addition runs its per-element sums on the data-parallel pool.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "lumera/math/lattice/cyclotomic_ring_element.h"

namespace lumera::math::lattice {

// The rank of the module the KEM works in.
inline constexpr std::size_t kModuleRank = 4;

template <std::size_t N>
struct ModuleElement {
  std::array<CyclotomicRingElement, N> elements{};

  // Debug: "ModuleElement { elements: [CyclotomicRingElement { .. }, ...] }", or the pretty
  // shape with one entry per line.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

  friend bool operator==(const ModuleElement&, const ModuleElement&) = default;
};

// Element-wise ring sum, coefficient by coefficient. The N sums run as tasks on the pool and
// are collected in order; the result does not depend on the thread count.
template <std::size_t N>
[[nodiscard]] ModuleElement<N> operator+(const ModuleElement<N>& a, const ModuleElement<N>& b);

template <std::size_t N>
std::ostream& operator<<(std::ostream& os, const ModuleElement<N>& m) {
  return os << m.debug_string();
}

extern template struct ModuleElement<kModuleRank>;
extern template ModuleElement<kModuleRank> operator+(const ModuleElement<kModuleRank>&,
                                                     const ModuleElement<kModuleRank>&);

}  // namespace lumera::math::lattice
