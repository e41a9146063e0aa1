#include "veltor_cash/api/tx_initiation/builder/transaction_builder.h"

#include <utility>

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {

TransactionBuilder TransactionBuilder::transaction_kernel(TransactionKernel kernel) && {
  transaction_kernel_ = std::move(kernel);
  return std::move(*this);
}

TransactionBuilder TransactionBuilder::transaction_proof(TransactionProof proof) && {
  transaction_proof_ = std::move(proof);
  return std::move(*this);
}

tl::expected<Transaction, CreateTxError> TransactionBuilder::build() && {
  TransactionBuilder consumed = std::move(*this);
  if (!consumed.transaction_kernel_ || !consumed.transaction_proof_) {
    return tl::unexpected(CreateTxError{CreateTxError::Kind::kMissingData});
  }
  return Transaction{std::move(*consumed.transaction_kernel_),
                     std::move(*consumed.transaction_proof_)};
}

}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
