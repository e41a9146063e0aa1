// ComputeAbsoluteIndices: the Bloom-filter index set of one mutator-set item computed on the VM,
// word for word the host's AbsoluteIndexSet::compute. Straight-line code: both 45-step loops are
// unrolled. Thread-safe: a stateless value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm {
namespace compute_absolute_indices {

using oasm_lib::traits::basic_snippet::DeclaredSnippet;
using oasm_lib::traits::basic_snippet::LabelledInstruction;

// ("aocl_leaf": u64, "receiver_preimage", "sender_randomness", "item": digests, item on top)
// → ("*absolute_indices": struct AbsoluteIndexSet). The sponge absorbs item, sender randomness,
// receiver preimage and the leaf index (low limb first) with the variable-length padding; 45
// indices below 2^20 are sampled into a new list at a; their minimum m is subtracted from each
// in place; (leaf >> 3) << 12 plus m is written as four limbs, low first, at a + 46 … a + 49.
// The result a + 1 points at the 49-word field encoding: 45 distances, then the minimum. The
// word at a stays 45. No assertion of its own; imports SampleIndices, the u128 ShiftRightStatic
// by 3 and ShiftLeftStatic by 12, and the u128 SafeAdd, in this order.
class ComputeAbsoluteIndices final : public DeclaredSnippet {
 public:
  // Label "oasm_veltor_mutator_set_get_swbf_indices_new".
  ComputeAbsoluteIndices();
  [[nodiscard]] std::vector<LabelledInstruction> code(
      oasm_lib::library::Library& library) const override;
};

// The two steps that the code repeats 45 times. A minimum step reads the element below the
// pointer and keeps it when it is below the running minimum; a subtraction step adds the negated
// minimum to the element at the pointer in place and moves the pointer up.
inline constexpr std::string_view kMinimumStep =
    " read_mem  1  swap  1  dup  2  dup  1  lt  skiz  swap  2  pop  1 ";
inline constexpr std::string_view kSubtractionStep =
    " read_mem  1  addi  1  swap  1  dup  2  add  swap  1  write_mem  1 ";

}  // namespace compute_absolute_indices
}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm
