/*
 * Serialises a proof through the caller's writer, putting the length first so that a reader knows
 * where the elements end.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/veltor_proof.h"

namespace veltor_cash::protocol::consensus::transaction::validity::veltor_proof {

void VeltorProof::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(proof.elements.size());
  for (const auto& e : proof.elements) e.encode_binary(w);
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::veltor_proof
