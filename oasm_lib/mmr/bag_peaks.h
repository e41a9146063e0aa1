// BagPeaks: generated code that reads an MMR accumulator from VM memory and computes its
// bagged digest, the host's MmrAccumulator::bag_peaks. Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::mmr {

using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// ("*mmra": pointer to an MmrAccumulator's field-element encoding) → ("digest": digest).
// Memory at a = *mmra: a the peaks' size indicator si, a + 1 the peak count m, peak i at
// a + 2 + 5i .. a + 6 + 5i, the leaf count's low and high limbs at a + 1 + si and a + 2 + si.
// Error ids: 183 when si ≥ 2^28, 560 when m is not the leaf count's number of set bits. si is
// not compared with 1 + 5m: callers that need the object's integrity check it first.
// Imports the u64 PopCount.
class BagPeaks final : public DeclaredSnippet {
 public:
  BagPeaks();
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::mmr
