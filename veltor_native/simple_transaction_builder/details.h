// The transaction's details and primitive witness, made once per transaction build after the
// last node query and before the first proof: the clock read once, no announcements of the
// builder's own, no coinbase. Runs on the calling thread. Thread-safe.
#pragma once

#include <cstdint>

#include "veltor_cash/application/config/network.h"
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/state/transaction/transaction_details.h"
#include "veltor_cash/state/wallet/transaction_input.h"
#include "veltor_cash/state/wallet/transaction_output.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::primitive_witness::PrimitiveWitness;
using veltor_cash::state::transaction::transaction_details::TransactionDetails;

// The largest log2 of the padded trace height that a proof job of the transaction accepts.
inline constexpr uint32_t kMaxLog2PaddedHeight = 23;

struct TransactionWitness {
  TransactionDetails details;
  // Holds the kernel that the transaction publishes.
  PrimitiveWitness primitive_witness;
  // Handed to every proof job of the transaction.
  uint32_t max_log2_padded_height = kMaxLog2PaddedHeight;
};

// Details of the inputs, the outputs (the change last, if any), `fee`, the accumulator and the
// network, time-stamped now, with no announcements and no coinbase; and their primitive
// witness. Takes the lists and the accumulator over. Throws Panic "type script hash should be
// known." for a coin of a type script other than NativeCurrency and TimeLock, and the clock's
// Panic for a clock before the Unix epoch.
[[nodiscard]] TransactionWitness make_transaction_witness(
    veltor_cash::state::wallet::transaction_input::TxInputList tx_inputs,
    veltor_cash::state::wallet::transaction_output::TxOutputList tx_outputs,
    veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount fee,
    veltor_cash::util_types::mutator_set::MutatorSetAccumulator mutator_set_accumulator,
    veltor_cash::application::config::network::Network network);

}  // namespace veltor_native::simple_transaction_builder
