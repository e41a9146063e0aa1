/*
 * Turns a kernel and its proofs into the JSON text returned to the caller. The transaction builder
 * joins the two, the result is serialized to bytes, and those bytes are written as hex inside a
 * success object; a builder error is returned instead of any text.
 */
#include "veltor_native/simple_transaction_builder/assembly.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "lumera/hex.h"
#include "veltor_cash/api/tx_initiation/builder/transaction_builder.h"
#include "veltor_native/rpc/json_text.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::transaction_proof::TransactionProof;

std::string transaction_result_text(std::span<const uint8_t> transaction_bytes) {
  nlohmann::json result = nlohmann::json::object();
  result["success"] = true;
  // The prefix is added here, so an empty span still gives "0x", and the bytes AB 01 give
  // "0xab01".
  result["transaction"] = "0x" + lumera::hex_encode(transaction_bytes);
  return rpc::to_json_text(result);
}

StageResult<std::string> assemble_transaction(const TransactionKernel& kernel,
                                              ProofCollection proofs) {
  using veltor_cash::api::tx_initiation::builder::transaction_builder::TransactionBuilder;
  // The kernel stays the caller's and can be used again, while the proof collection is moved into
  // the proof.
  auto transaction = TransactionBuilder()
                         .transaction_kernel(kernel)
                         .transaction_proof(TransactionProof::proof_collection(std::move(proofs)))
                         .build();
  if (!transaction) {
    return tl::unexpected(
        Error::generic("Failed to build transaction: " + transaction.error().to_string()));
  }
  return transaction_result_text(
      veltor_cash::protocol::consensus::transaction::serialize_transaction_binary(*transaction));
}

}  // namespace veltor_native::simple_transaction_builder
