/*
 * Gathers the parts of a transaction into its details and derives the primitive witness from them.
 * The result has no coinbase and no announcements, and is stamped with the current time, so two
 * calls with equal arguments can differ.
 */
#include "veltor_native/simple_transaction_builder/details.h"

#include <optional>
#include <utility>

#include "veltor_cash/protocol/proof_abstractions/timestamp.h"

namespace veltor_native::simple_transaction_builder {

TransactionWitness make_transaction_witness(
    veltor_cash::state::wallet::transaction_input::TxInputList tx_inputs,
    veltor_cash::state::wallet::transaction_output::TxOutputList tx_outputs,
    veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount fee,
    veltor_cash::util_types::mutator_set::MutatorSetAccumulator mutator_set_accumulator,
    veltor_cash::application::config::network::Network network) {
  TransactionDetails details{
      .tx_inputs = std::move(tx_inputs),
      .tx_outputs = std::move(tx_outputs),
      .fee = fee,
      .coinbase = std::nullopt,
      .timestamp = veltor_cash::protocol::proof_abstractions::timestamp::Timestamp::now(),
      .mutator_set_accumulator = std::move(mutator_set_accumulator),
      .announcements = {},
      .network = network,
  };
  // The witness must be derived before the return below moves details away; both then leave
  // together with the padded-height limit.
  PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(details);
  return {std::move(details), std::move(witness), kMaxLog2PaddedHeight};
}

}  // namespace veltor_native::simple_transaction_builder
