#include "orvik_vm/proof/proof.h"

namespace orvik_vm::proof {

Proof Proof::from(proof_stream::ProofStream stream) {
  std::vector<BFieldElement> out{BFieldElement::zero(),
                                 BFieldElement(static_cast<uint64_t>(stream.items.size()))};
  for (const auto& item : stream.items) {
    // Encode in place behind a length slot, then fill the slot in.
    const std::size_t slot = out.size();
    out.emplace_back();
    item.encode_into(out);
    out[slot] = BFieldElement(static_cast<uint64_t>(out.size() - slot - 1));
  }
  out[0] = BFieldElement(static_cast<uint64_t>(out.size() - 1));
  return Proof{std::move(out)};
}

}  // namespace orvik_vm::proof
