// The clients' side of the clock-jump-difference lookup (the op-stack, RAM and jump-stack
// tables, each sorted by pointer, then clock): their differences for the processor fill, the
// inverses 1 / (ClockJumpDifferenceLookupIndeterminate - d) they add up (those of d = 0 .. 99
// from one batch inversion, any other difference inverted once and kept; one instance per
// column builder, one thread) and the log-derivative column made of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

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

using ConstColumn = matrix_helper::StridedSpan<const lumera::math::BFieldElement>;

// For each of the first `n_rows` rows after the first of its pointer: its clock minus the
// previous row's, in row order. REQUIRES: n_rows <= pointer.size(), clock.size().
[[nodiscard]] std::vector<lumera::math::BFieldElement> clock_jump_differences(ConstColumn pointer,
                                                                              ConstColumn clock,
                                                                              std::size_t n_rows);

// Writes the client's log-derivative column into `out`: 0 in row 0; row i (1 <= i < n_rows)
// adds the inverse of its clock jump when its pointer is the previous row's; the rows from
// n_rows on repeat the last sum. REQUIRES: pointer.size() == clock.size() == out.size();
// n_rows <= pointer.size().
void clock_jump_difference_log_derivative(std::span<const lumera::math::BFieldElement> pointer,
                                          std::span<const lumera::math::BFieldElement> clock,
                                          lumera::math::XFieldElement indeterminate,
                                          std::size_t n_rows,
                                          std::span<lumera::math::XFieldElement> out);

}  // namespace orvik_vm::table::master_table
