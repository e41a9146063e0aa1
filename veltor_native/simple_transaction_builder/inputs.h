// The wallet side of buildTransaction between the request and the membership proofs: the
// spending key's lock script and view key, the wallet's UTXOs as the node reports them, the
// inputs the caller names (by addition record), the funds check with the change request, and
// the transaction outputs with fresh sender randomness. Amounts are summed with checked
// 128-bit arithmetic. Every failure is a GenericFailure error. Pure functions except
// fetch_wallet_utxos (a node call) and build_tx_outputs (random draws); safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::LockScriptAndWitness;
using veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey;

// What the key gives the build: the lock script (with its witness) that every input carries,
// and the view key's search text, "0x" and the lower-case hex of its compact binary form.
struct SpendingData {
  LockScriptAndWitness lock_script_and_witness;
  std::string view_key_hex;
};

// Cannot fail for a generation key; the view key's failure would be "Failed to derive view
// key: …".
[[nodiscard]] StageResult<SpendingData> derive_spending_data(const GenerationSpendingKey& key);

// The caller's outputs followed, when the inputs exceed them, by the change request.
struct OutputsWithChange {
  std::vector<OutputFormat> outputs;
  NativeCurrencyAmount change;  // inputs total minus outputs total; zero without change
};

// Requires 0 <= fee + outputs <= inputs total, else "Insufficient funds: inputs=<total>,
// outputs+fee=<total>" (display texts); a surplus is paid to the key's own generation address,
// appended last. A sum beyond the 128-bit range fails with "Output amounts and fee overflow".
[[nodiscard]] StageResult<OutputsWithChange> add_change(const GenerationSpendingKey& key,
                                                        std::vector<OutputFormat> outputs,
                                                        NativeCurrencyAmount fee,
                                                        NativeCurrencyAmount inputs_total);

}  // namespace veltor_native::simple_transaction_builder
