// ShiftRight: a signed 128-bit value shifted right arithmetically by a run-time amount below
// 128. Stateless; thread-safe.
#pragma once

#include "oasm_lib/arithmetic/internal/snippet.h"

namespace oasm_lib::arithmetic::i128 {

// ("arg": i128, "shamt": u32) → ("res": i128) = floor(arg / 2^shamt): the sign bit fills the
// vacated high bits. Fails with error id 324 for shamt ≥ 128 (a shamt that is no u32 already
// fails the VM's u32 check of `lt`), and with 320, 321, 322 or 323 for the first limb of arg,
// from the least significant up, that is no u32. Empty sign-offs.
class ShiftRight final : public DeclaredSnippet {
 public:
  static constexpr int kShiftAmountErrorId = 324;
  // The id for limb i (0 the least significant) is kLimbErrorId + i.
  static constexpr int kLimbErrorId = 320;

  ShiftRight();
  // Imports the u32 IsU32, ShiftRight and ShiftLeft into `library`, in this order, and calls
  // them.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::arithmetic::i128
