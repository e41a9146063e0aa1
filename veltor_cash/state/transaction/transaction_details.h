// TransactionDetails: a transaction as the wallet describes it before anything is proven (the
// inputs with what spends them, the outputs with what commits to them, fee, coinbase, time,
// the mutator set it is made against, extra announcements, the network), and the public
// kernel made of it. Plain value; every function is pure and safe on any thread.
#pragma once

#include <optional>
#include <vector>

#include "veltor_cash/application/config/network.h"
#include "veltor_cash/protocol/consensus/transaction/announcement.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"
#include "veltor_cash/state/wallet/transaction_input.h"
#include "veltor_cash/state/wallet/transaction_output.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace veltor_cash::state::transaction::transaction_details {

using protocol::consensus::transaction::transaction_kernel::TransactionKernel;

struct TransactionDetails {
  wallet::transaction_input::TxInputList tx_inputs;
  // The change output, if any, is one of them.
  wallet::transaction_output::TxOutputList tx_outputs;
  protocol::consensus::type_scripts::NativeCurrencyAmount fee;
  std::optional<protocol::consensus::type_scripts::NativeCurrencyAmount> coinbase;
  protocol::proof_abstractions::timestamp::Timestamp timestamp;
  // The accumulator that the membership proofs refer to.
  util_types::mutator_set::MutatorSetAccumulator mutator_set_accumulator;
  // Supplied by the caller; they precede the outputs' notifications in the kernel.
  std::vector<protocol::consensus::transaction::Announcement> announcements;
  // Carried, not read here.
  application::config::network::Network network;

  // The kernel: per input its removal record, per output its addition record; the details'
  // announcements, then one encrypted notification per on-chain output, in output order;
  // fee, coinbase and timestamp; the accumulator's hash; flag false, empty leaf cache.
  // Deterministic: equal details give equal kernels. A notification to a generation address
  // runs one vector sum on the data-parallel pool.
  [[nodiscard]] TransactionKernel transaction_kernel() const;
};

}  // namespace veltor_cash::state::transaction::transaction_details
