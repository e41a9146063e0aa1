// MmrLeafIndexToMtIndexAndPeakIndex: generated code that maps a leaf's index in a Merkle
// mountain range to the peak holding it and to its node index in that peak's Merkle tree.
// Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::mmr {

using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// ("num_leafs": u64, "leaf_index": u64) → ("mt_index": u64, "peak_index": u32).
// With n leaves and leaf l < n: k = the highest bit in which l and n differ is the height of
// l's peak, mt_index = 2^k + (l mod 2^k), and peak_index = popcount(n) − popcount(n mod 2^k)
// − 1 counts the taller peaks. Error id 350 when l ≥ n. Imports the u64 Log2Floor,
// LtPreserveArgs, Add, And, Pow2, Decr and PopCount.
class MmrLeafIndexToMtIndexAndPeakIndex final : public DeclaredSnippet {
 public:
  MmrLeafIndexToMtIndexAndPeakIndex();
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::mmr
