/*
 * Gathers the parts of a transaction by moving the builder from setter to setter, then checks in
 * build() that they suffice. A stored kernel goes before the details, so the witness is derived
 * only when no kernel was set.
 */
#include "veltor_cash/api/tx_initiation/builder/transaction_builder.h"

#include <utility>

#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {

TransactionBuilder TransactionBuilder::transaction_details(const TransactionDetails& details) && {
  transaction_details_ = &details;
  return std::move(*this);
}

TransactionBuilder TransactionBuilder::transaction_kernel(TransactionKernel kernel) && {
  transaction_kernel_ = std::move(kernel);
  return std::move(*this);
}

TransactionBuilder TransactionBuilder::transaction_proof(TransactionProof proof) && {
  transaction_proof_ = std::move(proof);
  return std::move(*this);
}

tl::expected<Transaction, CreateTxError> TransactionBuilder::build() && {
  using protocol::consensus::transaction::primitive_witness::PrimitiveWitness;
  // A moved-from optional still counts as set, so the builder that was consumed must not be built
  // again.
  TransactionBuilder consumed = std::move(*this);
  const CreateTxError missing{CreateTxError::Kind::kMissingData};
  std::optional<TransactionKernel> kernel = std::move(consumed.transaction_kernel_);
  if (!kernel && consumed.transaction_details_ != nullptr) {
    kernel = PrimitiveWitness::from_transaction_details(*consumed.transaction_details_).kernel;
  }
  // Runs after the derivation, so details that make the witness throw do so even when the proof is
  // missing too.
  if (!kernel || !consumed.transaction_proof_) return tl::unexpected(missing);
  return Transaction{*std::move(kernel), std::move(*consumed.transaction_proof_)};
}

}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
