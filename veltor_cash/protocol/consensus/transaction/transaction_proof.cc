#include "veltor_cash/protocol/consensus/transaction/transaction_proof.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_proof {

TransactionProof::Kind TransactionProof::kind() const {
  return std::holds_alternative<VeltorProof>(value) ? Kind::kSingleProof : Kind::kProofCollection;
}

void TransactionProof::encode_binary(lumera::BinaryWriter& w) const {
  w.put_variant(static_cast<uint32_t>(kind()));
  std::visit([&w](const auto& content) { content.encode_binary(w); }, value);
}

}  // namespace veltor_cash::protocol::consensus::transaction::transaction_proof
