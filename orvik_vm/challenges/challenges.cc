/*
 * Completes the challenge set of one proof. The sampled values fill the front of the array, then
 * four terminals are computed from them and the claim, so the copy has to come first. Each
 * terminal folds one list of base-field symbols with one sampled challenge.
 */
#include "orvik_vm/challenges/challenges.h"

#include <algorithm>

#include "lumera/panic.h"
#include "lumera/tip5/tip5_constants.h"
#include "orvik_air/cross_table_argument/cross_table_argument.h"

namespace orvik_vm::challenges {

namespace {

using lumera::math::BFieldElement;
using orvik_air::cross_table_argument::EvalArg;

// The 256 entries of the Tip5 byte lookup, each as a field element.
constexpr std::array<BFieldElement, 256> kLookupTableSymbols = [] {
  // Built at compile time, so constructing Challenges does not convert the table again.
  std::array<BFieldElement, 256> symbols{};
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    symbols[i] = BFieldElement(uint64_t{lumera::tip5::TIP5_LOOKUP[i]});
  }
  return symbols;
}();

XFieldElement terminal(std::span<const BFieldElement> symbols, const XFieldElement& challenge) {
  return EvalArg::compute_terminal(symbols, EvalArg::default_initial(), challenge);
}

}  // namespace

Challenges::Challenges(std::vector<XFieldElement> sampled, const proof::Claim& claim) {
  // Guards the copy below: a longer vector would write past values_, a shorter one would leave
  // entries unsampled.
  if (sampled.size() != kSampleCount) {
    lumera::panic_fmt("assertion `left == right` failed\n  left: {}\n right: {}", kSampleCount,
                      sampled.size());
  }
  std::copy(sampled.begin(), sampled.end(), values_.begin());
  // Returns a reference, so one helper both reads the indeterminates and stores the terminals.
  const auto at = [this](ChallengeId id) -> XFieldElement& {
    return values_[orvik_air::challenge_id::index(id)];
  };
  at(ChallengeId::StandardInputTerminal) =
      terminal(claim.input, at(ChallengeId::StandardInputIndeterminate));
  at(ChallengeId::StandardOutputTerminal) =
      terminal(claim.output, at(ChallengeId::StandardOutputIndeterminate));
  at(ChallengeId::LookupTablePublicTerminal) =
      terminal(kLookupTableSymbols, at(ChallengeId::LookupTablePublicIndeterminate));
  at(ChallengeId::CompressedProgramDigest) =
      terminal(claim.program_digest.values, at(ChallengeId::CompressProgramDigestIndeterminate));
}

}  // namespace orvik_vm::challenges
