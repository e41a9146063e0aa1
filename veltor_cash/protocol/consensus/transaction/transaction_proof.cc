/*
 * Derives the proof kind from the variant's active alternative and writes it ahead of the content,
 * so reordering the alternatives would change both kind and bytes.
 */
#include "veltor_cash/protocol/consensus/transaction/transaction_proof.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_proof {

TransactionProof::Kind TransactionProof::kind() const { return static_cast<Kind>(value.index()); }

void TransactionProof::encode_binary(lumera::BinaryWriter& w) const {
  w.put_variant(static_cast<uint32_t>(kind()));
  std::visit([&w](const auto& content) { content.encode_binary(w); }, value);
}

}  // namespace veltor_cash::protocol::consensus::transaction::transaction_proof
