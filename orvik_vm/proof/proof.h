// Proof: a finished proof stream flattened into one list of field elements,
// [L, n, len_0, item_0..., ..., len_(n-1), item_(n-1)...], L counting everything after it.
// The sponge is not part of it. Plain value.
#pragma once

#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_vm/proof_stream/proof_stream.h"

namespace orvik_vm::proof {

using lumera::math::BFieldElement;

struct Proof {
  std::vector<BFieldElement> elements;

  // Consumes the stream: its items, each behind its encoding's length, behind their count,
  // all behind the total length.
  [[nodiscard]] static Proof from(proof_stream::ProofStream stream);

  friend bool operator==(const Proof&, const Proof&) = default;
};

}  // namespace orvik_vm::proof
