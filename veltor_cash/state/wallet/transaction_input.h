// TxInput: one UTXO to spend, with the lock script and secret input that unlock it and its
// membership proof in the mutator set. Plain value.
#pragma once

#include <vector>

#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"

namespace veltor_cash::state::wallet::transaction_input {

struct TxInput {
  protocol::consensus::transaction::Utxo utxo;
  protocol::consensus::transaction::LockScriptAndWitness lock_script_and_witness;
  util_types::mutator_set::MsMembershipProof membership_proof;

  friend bool operator==(const TxInput&, const TxInput&) = default;
};

// Inputs in spending order.
using TxInputList = std::vector<TxInput>;

}  // namespace veltor_cash::state::wallet::transaction_input
