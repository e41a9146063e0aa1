// Challenges: the 63 extension-field values that parameterise the aux table and the
// constraints of one proof, indexed by ChallengeId. Built once per proof, then only read, so
// any number of threads may read it at once.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_vm/proof/claim.h"

namespace orvik_vm::challenges {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;

class Challenges {
 public:
  static constexpr std::size_t kCount = orvik_air::challenge_id::kNumChallenges;               // 63
  static constexpr std::size_t kSampleCount = orvik_air::challenge_id::kNumSampledChallenges;  // 59

  // Takes the 59 values sampled after the main table's commitment (entries 0..58, in sampling
  // order) and appends the four derived from them and the claim: the terminals of evaluation
  // arguments with initial value 1 over the public input (59, challenge 1), the public output
  // (60, challenge 2), the Tip5 lookup table (61, challenge 54) and the program digest (62,
  // challenge 0). Throws Panic when `sampled` does not hold exactly 59 values.
  Challenges(std::vector<XFieldElement> sampled, const proof::Claim& claim);

  [[nodiscard]] const XFieldElement& operator[](ChallengeId id) const {
    return values_[orvik_air::challenge_id::index(id)];
  }
  // Throws Panic for an index above 62.
  [[nodiscard]] const XFieldElement& operator[](std::size_t i) const {
    LUMERA_CHECK(i < kCount, "challenge index out of range");
    return values_[i];
  }
  [[nodiscard]] const std::array<XFieldElement, kCount>& values() const { return values_; }

 private:
  std::array<XFieldElement, kCount> values_;
};

}  // namespace orvik_vm::challenges
