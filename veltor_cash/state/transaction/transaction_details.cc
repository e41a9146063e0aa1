/*
 * Turns the wallet's description of a transaction into its public kernel. Inputs map one to one to
 * removal records and outputs to addition records. The outputs are then walked again to append an
 * encrypted notification for those that have an on-chain address.
 */
#include "veltor_cash/state/transaction/transaction_details.h"

#include "veltor_cash/state/wallet/address/encrypted_utxo_notification.h"
#include "veltor_cash/state/wallet/utxo_notification.h"

namespace veltor_cash::state::transaction::transaction_details {

TransactionKernel TransactionDetails::transaction_kernel() const {
  TransactionKernel kernel;
  kernel.inputs.reserve(tx_inputs.size());
  for (const wallet::transaction_input::TxInput& input : tx_inputs) {
    kernel.inputs.push_back(input.membership_proof.removal_record(input.utxo));
  }
  kernel.outputs.reserve(tx_outputs.size());
  for (const wallet::transaction_output::TxOutput& output : tx_outputs) {
    kernel.outputs.push_back(output.addition_record());
  }
  kernel.announcements = announcements;
  // A second pass, after the assignment above: that assignment replaces the whole vector, so a
  // notification pushed earlier would be lost.
  for (const wallet::transaction_output::TxOutput& output : tx_outputs) {
    const auto* address = output.onchain_address();
    // Without an address the output gets no announcement, but its addition record is already in
    // the kernel.
    if (address == nullptr) continue;
    const wallet::utxo_notification::UtxoNotificationPayload payload{output.utxo,
                                                                     output.sender_randomness};
    kernel.announcements.push_back(
        wallet::address::encrypted_utxo_notification::encrypt_utxo_notification(payload, *address)
            .into_message());
  }
  kernel.fee = fee;
  kernel.coinbase = coinbase;
  kernel.timestamp = timestamp;
  kernel.mutator_set_hash = mutator_set_accumulator.hash();
  kernel.flag = false;
  return kernel;
}

}  // namespace veltor_cash::state::transaction::transaction_details
