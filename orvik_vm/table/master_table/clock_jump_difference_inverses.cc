#include "orvik_vm/table/master_table/clock_jump_difference_inverses.h"

#include <algorithm>
#include <vector>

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

}  // namespace orvik_vm::table::master_table
