// TransactionBuilder: joins a kernel, or the details it is made of, and a proof into a
// transaction. Each setter consumes the builder, stores its part (dropping one set before) and
// hands the builder back.
#pragma once

#include <optional>

#include <tl/expected.hpp>

#include "veltor_cash/api/tx_initiation/error.h"
#include "veltor_cash/protocol/consensus/transaction/transaction.h"
#include "veltor_cash/state/transaction/transaction_details.h"

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {

using error::CreateTxError;
using protocol::consensus::transaction::Transaction;
using protocol::consensus::transaction::transaction_kernel::TransactionKernel;
using protocol::consensus::transaction::transaction_proof::TransactionProof;
using state::transaction::transaction_details::TransactionDetails;

class TransactionBuilder {
 public:
  TransactionBuilder() = default;

  // Borrows `details`, which must outlive the builder.
  [[nodiscard]] TransactionBuilder transaction_details(const TransactionDetails& details) &&;
  [[nodiscard]] TransactionBuilder transaction_kernel(TransactionKernel kernel) &&;
  [[nodiscard]] TransactionBuilder transaction_proof(TransactionProof proof) &&;

  // The transaction of the stored proof and the stored kernel or, without one, the kernel of
  // the primitive witness of the details (which throws that witness's Panic for a coin of an
  // unknown type script). kMissingData without a proof or without both kernel and details.
  // Consumes the builder.
  [[nodiscard]] tl::expected<Transaction, CreateTxError> build() &&;

 private:
  const TransactionDetails* transaction_details_ = nullptr;
  std::optional<TransactionKernel> transaction_kernel_;
  std::optional<TransactionProof> transaction_proof_;
};

}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
