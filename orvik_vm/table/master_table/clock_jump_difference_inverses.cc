/*
 * Turns the clock jumps inside runs of equal pointers into plain differences and into a running
 * sum of their inverses. The column builder creates one inverse cache per call and asks it for
 * each jump. Small differences come from an array filled at construction, larger ones from a map
 * that grows on demand, so a lookup can modify the cache.
 */
#include "orvik_vm/table/master_table/clock_jump_difference_inverses.h"

#include <algorithm>
#include <vector>

#include "lumera/panic.h"

namespace orvik_vm::table::master_table {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

ClockJumpDifferenceInverses::ClockJumpDifferenceInverses(XFieldElement indeterminate)
    : indeterminate_(indeterminate) {
  std::vector<XFieldElement> denominators;
  denominators.reserve(kNumPrecomputed);
  for (uint64_t d = 0; d < kNumPrecomputed; ++d) {
    denominators.push_back(indeterminate - XFieldElement(BFieldElement(d)));
  }
  // A batch inversion replaces the separate inversions with multiplications and a single one. It
  // needs every denominator to be nonzero.
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(denominators));
  std::copy(inverses.begin(), inverses.end(), small_.begin());
}

XFieldElement ClockJumpDifferenceInverses::inverse(BFieldElement difference) {
  const uint64_t d = difference.value();
  if (d < kNumPrecomputed) return small_[d];
  if (const auto it = large_.find(d); it != large_.end()) return it->second;
  const XFieldElement inverse = (indeterminate_ - XFieldElement(difference)).inverse();
  large_.emplace(d, inverse);
  return inverse;
}

std::vector<BFieldElement> clock_jump_differences(ConstColumn pointer, ConstColumn clock,
                                                  std::size_t n_rows) {
  LUMERA_CHECK(n_rows <= pointer.size() && n_rows <= clock.size(),
               "clock-jump differences: more rows than the columns hold");
  std::vector<BFieldElement> differences;
  // Writing the bound as i + 1 < n_rows keeps zero rows from underflowing. Pointers 7, 7, 8 with
  // clocks 2, 5, 3 give the single difference 3, because the step to pointer 8 starts a new run.
  for (std::size_t i = 0; i + 1 < n_rows; ++i) {
    if (pointer[i] == pointer[i + 1]) differences.push_back(clock[i + 1] - clock[i]);
  }
  return differences;
}

void clock_jump_difference_log_derivative(std::span<const BFieldElement> pointer,
                                          std::span<const BFieldElement> clock,
                                          XFieldElement indeterminate, std::size_t n_rows,
                                          std::span<XFieldElement> out) {
  LUMERA_CHECK(
      pointer.size() == clock.size() && clock.size() == out.size() && n_rows <= pointer.size(),
      "clock-jump-difference log derivative: columns of different heights");
  ClockJumpDifferenceInverses inverses(indeterminate);
  XFieldElement sum = XFieldElement::zero();
  // Row 0 has no predecessor, so it holds zero even when n_rows is 0.
  if (!out.empty()) out[0] = sum;
  for (std::size_t i = 1; i < n_rows; ++i) {
    if (pointer[i - 1] == pointer[i]) sum = sum + inverses.inverse(clock[i] - clock[i - 1]);
    out[i] = sum;
  }
  // Starting at 1 or later keeps row 0 as written above; with n_rows 0 the whole column becomes
  // zero.
  for (std::size_t i = std::max<std::size_t>(n_rows, 1); i < out.size(); ++i) out[i] = sum;
}

}  // namespace orvik_vm::table::master_table
