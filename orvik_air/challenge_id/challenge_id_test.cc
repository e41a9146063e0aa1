/*
 * Pins the challenge numbering to a list written out by hand. The list is independent of the macro
 * that generates both the enum and the name table, so reordering or renaming an entry there fails
 * here. The lookup is tested in both directions, name to index and index to name, and also with
 * names that must not match.
 */
#include "orvik_air/challenge_id/challenge_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik_air::challenge_id {
namespace {

// The challenges' indices and names as the prover's challenge table lists them.
std::vector<std::string> listed_names() {
  // Position in this vector is the expected index. These literals fill 0..31, so the order of the
  // three parts matters as much as the names.
  std::vector<std::string> names = {
      "CompressProgramDigestIndeterminate",
      "StandardInputIndeterminate",
      "StandardOutputIndeterminate",
      "InstructionLookupIndeterminate",
      "HashInputIndeterminate",
      "HashDigestIndeterminate",
      "SpongeIndeterminate",
      "OpStackIndeterminate",
      "RamIndeterminate",
      "JumpStackIndeterminate",
      "U32Indeterminate",
      "ClockJumpDifferenceLookupIndeterminate",
      "RamBezoutIndeterminate",
      "ProgramAddressWeight",
      "ProgramInstructionWeight",
      "ProgramNextInstructionWeight",
      "OpStackClockWeight",
      "OpStackShrinkIndicatorWeight",
      "OpStackPointerWeight",
      "OpStackUnderflowElementWeight",
      "RamClockWeight",
      "RamPointerWeight",
      "RamValueWeight",
      "RamAccessTypeWeight",
      "JumpStackClockWeight",
      "JumpStackCurrentInstructionWeight",
      "JumpStackPointerWeight",
      "JumpStackOriginWeight",
      "JumpStackDestinationWeight",
      "PrepareChunkIndeterminate",
      "SendChunkIndeterminate",
      "HashCurrentInstructionWeight",
  };
  for (int k = 0; k < 16; ++k) names.push_back("HashStateWeight" + std::to_string(k));  // 32..47
  // These fifteen fill 48..62; the last four are the derived challenges.
  for (const char* name :
       {"CascadeLookupIndeterminate", "CascadeLookupInputWeight", "CascadeLookupOutputWeight",
        "ByteLookupIndeterminate", "ByteLookupInputWeight", "ByteLookupOutputWeight",
        "LookupTablePublicIndeterminate", "U32LhsWeight", "U32RhsWeight",
        "U32CurrentInstructionWeight", "U32ResultWeight", "StandardInputTerminal",
        "StandardOutputTerminal", "LookupTablePublicTerminal", "CompressedProgramDigest"}) {
    names.push_back(name);
  }
  return names;
}

TEST(ChallengeId, IndicesAndNamesAsListed) {
  const std::vector<std::string> names = listed_names();
  // Equal sizes, together with each name found at its own position, leave no room for an unlisted
  // challenge.
  ASSERT_EQ(names.size(), kNumChallenges);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // The search returns the first match, so a name that occurred twice would come back with the
    // lower index and fail the comparison below.
    const std::optional<ChallengeId> id = find_challenge(names[i]);
    // Must stop the test here, since id is dereferenced next.
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(index(*id), i);
    EXPECT_EQ(challenge_name(*id), names[i]);
  }
  // Spot checks of indices that the table constraints and the claim's terminals read.
  EXPECT_EQ(index(ChallengeId::RamBezoutIndeterminate), 12u);
  EXPECT_EQ(index(ChallengeId::PrepareChunkIndeterminate), 29u);
  EXPECT_EQ(index(ChallengeId::CascadeLookupIndeterminate), 48u);
  EXPECT_EQ(index(ChallengeId::LookupTablePublicIndeterminate), 54u);
  // The last sampled challenge; the derived ones start right after it at 59.
  EXPECT_EQ(index(ChallengeId::U32ResultWeight), 58u);
  EXPECT_EQ(index(ChallengeId::StandardInputTerminal), 59u);
  EXPECT_EQ(index(ChallengeId::LookupTablePublicTerminal), 61u);
}

TEST(ChallengeId, HashStateWeightsAreConsecutive) {
  // kHashStateWeights is spelled out separately from the macro, so a swapped or repeated entry
  // would compile and only show up as a wrong index here.
  for (std::size_t k = 0; k < kHashStateWeights.size(); ++k) {
    EXPECT_EQ(index(kHashStateWeights[k]), 32 + k);
  }
}

TEST(ChallengeId, UnknownNamesAreNotFound) {
  // Matching is exact and case-sensitive: a lower-case letter, a number one past the last weight
  // and a mere fragment of a name all fail.
  for (const char* name : {"", "U32indeterminate", "HashStateWeight16", "Clock"}) {
    EXPECT_EQ(find_challenge(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace orvik_air::challenge_id
