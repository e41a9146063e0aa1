// The identifiers of the 63 challenges that parameterise the aux table and the constraints:
// `ChallengeId::U32Indeterminate` is the index of that challenge in `Challenges`. Entries 0..58
// are sampled from the proof stream after the main table's commitment, 59..62 are derived
// from them and the claim. The indices are part of the proof format. Header-only, constexpr.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvik_air::challenge_id {

// In index order. Each list entry X(Name) is one challenge.
// clang-format off
#define ORVIK_AIR_CHALLENGE_IDS(X)                                                          \
  X(CompressProgramDigestIndeterminate)                                                    \
  X(StandardInputIndeterminate)                                                            \
  X(StandardOutputIndeterminate)                                                           \
  X(InstructionLookupIndeterminate)                                                        \
  X(HashInputIndeterminate)                                                                \
  X(HashDigestIndeterminate)                                                               \
  X(SpongeIndeterminate)                                                                   \
  X(OpStackIndeterminate)                                                                  \
  X(RamIndeterminate)                                                                      \
  X(JumpStackIndeterminate)                                                                \
  X(U32Indeterminate)                                                                      \
  X(ClockJumpDifferenceLookupIndeterminate)                                                \
  X(RamBezoutIndeterminate)                                                                \
  X(ProgramAddressWeight) X(ProgramInstructionWeight) X(ProgramNextInstructionWeight)      \
  X(OpStackClockWeight) X(OpStackShrinkIndicatorWeight) X(OpStackPointerWeight)            \
  X(OpStackUnderflowElementWeight)                                                         \
  X(RamClockWeight) X(RamPointerWeight) X(RamValueWeight) X(RamAccessTypeWeight)           \
  X(JumpStackClockWeight) X(JumpStackCurrentInstructionWeight) X(JumpStackPointerWeight)   \
  X(JumpStackOriginWeight) X(JumpStackDestinationWeight)                                   \
  X(PrepareChunkIndeterminate)                                                             \
  X(SendChunkIndeterminate)                                                                \
  X(HashCurrentInstructionWeight)                                                          \
  X(HashStateWeight0) X(HashStateWeight1) X(HashStateWeight2) X(HashStateWeight3)          \
  X(HashStateWeight4) X(HashStateWeight5) X(HashStateWeight6) X(HashStateWeight7)          \
  X(HashStateWeight8) X(HashStateWeight9) X(HashStateWeight10) X(HashStateWeight11)        \
  X(HashStateWeight12) X(HashStateWeight13) X(HashStateWeight14) X(HashStateWeight15)      \
  X(CascadeLookupIndeterminate)                                                            \
  X(CascadeLookupInputWeight) X(CascadeLookupOutputWeight)                                 \
  X(ByteLookupIndeterminate)                                                               \
  X(ByteLookupInputWeight) X(ByteLookupOutputWeight)                                       \
  X(LookupTablePublicIndeterminate)                                                        \
  X(U32LhsWeight) X(U32RhsWeight) X(U32CurrentInstructionWeight) X(U32ResultWeight)        \
  X(StandardInputTerminal)                                                                 \
  X(StandardOutputTerminal)                                                                \
  X(LookupTablePublicTerminal)                                                             \
  X(CompressedProgramDigest)
// clang-format on

#define ORVIK_AIR_CHALLENGE_ENUMERATOR(name) name,
#define ORVIK_AIR_CHALLENGE_NAME(name) #name,

enum class ChallengeId : std::size_t { ORVIK_AIR_CHALLENGE_IDS(ORVIK_AIR_CHALLENGE_ENUMERATOR) };

inline constexpr std::string_view kChallengeNames[] = {
    ORVIK_AIR_CHALLENGE_IDS(ORVIK_AIR_CHALLENGE_NAME)};

#undef ORVIK_AIR_CHALLENGE_NAME
#undef ORVIK_AIR_CHALLENGE_ENUMERATOR

inline constexpr std::size_t kNumChallenges = std::size(kChallengeNames);  // 63
inline constexpr std::size_t kNumDerivedChallenges = 4;
inline constexpr std::size_t kNumSampledChallenges = kNumChallenges - kNumDerivedChallenges;
static_assert(kNumChallenges == 63 && kNumSampledChallenges == 59);
// The derived challenges come last, in this order.
static_assert(static_cast<std::size_t>(ChallengeId::StandardInputTerminal) == 59);
static_assert(static_cast<std::size_t>(ChallengeId::CompressedProgramDigest) == 62);

// The index of a challenge in `Challenges`.
[[nodiscard]] constexpr std::size_t index(ChallengeId id) { return static_cast<std::size_t>(id); }

[[nodiscard]] constexpr std::string_view challenge_name(ChallengeId id) {
  return kChallengeNames[index(id)];
}

// The challenge with this name; nullopt for any other text.
[[nodiscard]] constexpr std::optional<ChallengeId> find_challenge(std::string_view name) {
  for (std::size_t i = 0; i < kNumChallenges; ++i) {
    if (kChallengeNames[i] == name) return static_cast<ChallengeId>(i);
  }
  return std::nullopt;
}

// HashStateWeight0 .. HashStateWeight15 by k: the weight of hash-state element k (and of
// stack register k in the processor's weighted register comparisons).
inline constexpr std::array<ChallengeId, 16> kHashStateWeights = {
    ChallengeId::HashStateWeight0,  ChallengeId::HashStateWeight1,  ChallengeId::HashStateWeight2,
    ChallengeId::HashStateWeight3,  ChallengeId::HashStateWeight4,  ChallengeId::HashStateWeight5,
    ChallengeId::HashStateWeight6,  ChallengeId::HashStateWeight7,  ChallengeId::HashStateWeight8,
    ChallengeId::HashStateWeight9,  ChallengeId::HashStateWeight10, ChallengeId::HashStateWeight11,
    ChallengeId::HashStateWeight12, ChallengeId::HashStateWeight13, ChallengeId::HashStateWeight14,
    ChallengeId::HashStateWeight15};

}  // namespace orvik_air::challenge_id
