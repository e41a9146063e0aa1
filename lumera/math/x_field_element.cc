#include "lumera/math/x_field_element.h"

#include <string>

#include "lumera/math/internal/batch_inversion.h"
#include "lumera/math/internal/debug_text.h"
#include "lumera/panic.h"

namespace lumera::math {
// Multiplication by a is the linear map with matrix
//   [ a0   -a2      -a1    ]
//   [ a1   a0 + a2  a1 - a2 ]
//   [ a2   a1       a0 + a2 ],
// so the inverse is the solution of M y = (1, 0, 0): the first row's cofactors over det M.
// The inverse is unique, so this gives the same element as the extended Euclidean algorithm.
XFieldElement XFieldElement::inverse() const {
  if (is_zero()) panic("Cannot invert the zero element in the extension field.");
  const auto& [a0, a1, a2] = coefficients;
  const BFieldElement s = a0 + a2;
  const BFieldElement c00 = s * s - (a1 - a2) * a1;
  const BFieldElement c01 = (a1 - a2) * a2 - a1 * s;
  const BFieldElement c02 = a1 * a1 - s * a2;
  const BFieldElement det = a0 * c00 - a2 * c01 - a1 * c02;
  const BFieldElement det_inv = det.inverse();
  return {c00 * det_inv, c01 * det_inv, c02 * det_inv};
}

std::string XFieldElement::debug_string(DebugStyle style) const {
  return internal::debug_record(
      "XFieldElement",
      {{"coefficients", internal::debug_list_of<BFieldElement>(coefficients, style)}}, style);
}

std::ostream& operator<<(std::ostream& os, const XFieldElement& e) {
  return os << e.debug_string();
}

std::string debug_string(std::span<const XFieldElement> elements, DebugStyle style) {
  return internal::debug_list_of(elements, style);
}

std::string debug_string(const std::optional<XFieldElement>& element, DebugStyle style) {
  return element ? internal::debug_some(element->debug_string(style), style) : "None";
}

std::vector<XFieldElement> batch_inversion(std::vector<XFieldElement> elements) {
  return internal::batch_inversion(std::move(elements));
}

}  // namespace lumera::math
