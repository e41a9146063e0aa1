// Transaction: a kernel together with a proof that it is valid. Plain value.
#pragma once

#include <cstdint>
#include <vector>

#include "lumera/binary.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_proof.h"

namespace veltor_cash::protocol::consensus::transaction {

struct Transaction {
  transaction_kernel::TransactionKernel kernel;
  transaction_proof::TransactionProof proof;

  friend bool operator==(const Transaction&, const Transaction&) = default;

  // Compact binary form: the kernel's, then the proof's.
  void encode_binary(lumera::BinaryWriter& w) const;
};

// The bytes that are handed over as hex for submission to a node, written into a buffer of
// their exact size.
[[nodiscard]] std::vector<uint8_t> serialize_transaction_binary(const Transaction& transaction);

}  // namespace veltor_cash::protocol::consensus::transaction
