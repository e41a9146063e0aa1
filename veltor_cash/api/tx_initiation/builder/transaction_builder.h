// TransactionBuilder: joins a kernel and a proof into a transaction. Each setter consumes the
// builder, stores its part (dropping one set before) and hands the builder back.
#pragma once

#include <optional>

#include <tl/expected.hpp>

#include "veltor_cash/api/tx_initiation/error.h"
#include "veltor_cash/protocol/consensus/transaction/transaction.h"

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {

using error::CreateTxError;
using protocol::consensus::transaction::Transaction;
using protocol::consensus::transaction::transaction_kernel::TransactionKernel;
using protocol::consensus::transaction::transaction_proof::TransactionProof;

class TransactionBuilder {
 public:
  TransactionBuilder() = default;

  [[nodiscard]] TransactionBuilder transaction_kernel(TransactionKernel kernel) &&;
  [[nodiscard]] TransactionBuilder transaction_proof(TransactionProof proof) &&;

  // The transaction of the stored kernel and proof; kMissingData when either is absent.
  // Consumes the builder.
  [[nodiscard]] tl::expected<Transaction, CreateTxError> build() &&;

 private:
  std::optional<TransactionKernel> transaction_kernel_;
  std::optional<TransactionProof> transaction_proof_;
};

}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
