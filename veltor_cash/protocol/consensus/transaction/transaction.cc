/*
 * Writes a transaction as its kernel's bytes followed directly by its proof's, with no marker
 * between, so the order is the format.
 */
#include "veltor_cash/protocol/consensus/transaction/transaction.h"

namespace veltor_cash::protocol::consensus::transaction {

void Transaction::encode_binary(lumera::BinaryWriter& w) const {
  kernel.encode_binary(w);
  proof.encode_binary(w);
}

std::vector<uint8_t> serialize_transaction_binary(const Transaction& transaction) {
  return lumera::serialize_exact(transaction);
}

}  // namespace veltor_cash::protocol::consensus::transaction
