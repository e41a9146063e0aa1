// MmrVerifyFromSecretInLeafIndexOnStack: generated code that checks a leaf's membership in a
// Merkle mountain range whose peaks list lies in VM memory, the authentication path taken
// from the secret input's digest stream. Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::mmr {

using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// ("peaks_leaf_count_leaf_index_and_leaf": (*peaks: list of digests, leaf: digest,
//   leaf_count: u64, leaf_index: u64), the pointer deepest) → ().
// Walks from the leaf up to its peak with one MerkleStepU64Index per level, consuming exactly
// the peak's height in secret digests (none for a one-leaf peak), and asserts that the result
// equals the stored peak. Error ids: 350 when leaf_index ≥ leaf_count, 10 when the peak
// differs; a peak index outside the list fails in the list's Get (380). Imports
// MmrLeafIndexToMtIndexAndPeakIndex, MerkleStepU64Index and Get for digests.
class MmrVerifyFromSecretInLeafIndexOnStack final : public DeclaredSnippet {
 public:
  MmrVerifyFromSecretInLeafIndexOnStack();
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::mmr
