/*
 * Adds two module elements ring element by ring element on the pool and renders one as debug text,
 * with both templates compiled here for kModuleRank alone.
 */
#include "lumera/math/lattice/module_element.h"

#include "lumera/math/internal/debug_text.h"
#include "lumera/pool.h"

namespace lumera::math::lattice {

template <std::size_t N>
std::string ModuleElement<N>::debug_string(DebugStyle style) const {
  return internal::debug_record("ModuleElement",
                                {{"elements", lattice::debug_string(elements, style)}}, style);
}

template <std::size_t N>
ModuleElement<N> operator+(const ModuleElement<N>& a, const ModuleElement<N>& b) {
  ModuleElement<N> out;
  // One task per ring element; each writes only its own slot.
  parallel_for(0, N, 1, [&](std::size_t lo, std::size_t hi) {
    // The lambda writes `out` by reference, so `out` must outlive the tasks.
    for (std::size_t k = lo; k < hi; ++k) out.elements[k] = a.elements[k] + b.elements[k];
  });
  return out;
}

// The header declares these instantiations extern; using another N needs its own pair here.
template struct ModuleElement<kModuleRank>;
template ModuleElement<kModuleRank> operator+(const ModuleElement<kModuleRank>&,
                                              const ModuleElement<kModuleRank>&);

}  // namespace lumera::math::lattice
