/*
 * Turns a codec error into text by switching on its kind and formatting `value` where that kind
 * carries one. The switch has no default label, so -Wswitch can point out a kind added without a
 * text; such a kind falls through to the last return.
 */
#include "lumera/math/b_field_codec.h"

#include <fmt/format.h>

namespace lumera::math {

std::string BFieldCodecError::message() const {
  switch (kind) {
    case Kind::kSequenceTooShort: return "sequence too short";
    case Kind::kSequenceTooLong:
      return fmt::format("sequence too long: {} elements left over", value);
    case Kind::kElementOutOfRange: return fmt::format("element out of range: {}", value);
    case Kind::kInvalidDiscriminant: return fmt::format("invalid discriminant: {}", value);
    case Kind::kLengthExceedsInput:
      return fmt::format("length indicator {} exceeds the remaining elements", value);
    case Kind::kCountExceedsInput:
      return fmt::format("item count {} exceeds the remaining elements", value);
    case Kind::kTrailingZeroCoefficient:
      return fmt::format("a list of {} coefficients ends in a zero", value);
  }
  return "unknown codec error";
}

}  // namespace lumera::math
