// The inverses 1 / (ClockJumpDifferenceLookupIndeterminate - d) that the clients of the
// clock-jump-difference lookup add up: those of d = 0 .. 99 from one batch inversion, any
// other difference inverted once and kept. One instance per column builder, one thread.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace orvik_vm::table::master_table {

class ClockJumpDifferenceInverses {
 public:
  // Panics "Cannot do batch inversion on zero" when the indeterminate is one of 0 .. 99.
  explicit ClockJumpDifferenceInverses(lumera::math::XFieldElement indeterminate);

  // 1 / (indeterminate - difference). Panics "Cannot invert the zero element in the extension
  // field." when they are equal.
  [[nodiscard]] lumera::math::XFieldElement inverse(lumera::math::BFieldElement difference);

 private:
  static constexpr uint64_t kNumPrecomputed = 100;
  lumera::math::XFieldElement indeterminate_;
  std::array<lumera::math::XFieldElement, kNumPrecomputed> small_;
  std::unordered_map<uint64_t, lumera::math::XFieldElement> large_;
};

}  // namespace orvik_vm::table::master_table
