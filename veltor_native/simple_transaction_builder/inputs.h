// The wallet side of buildTransaction between the request and the membership proofs: the
// spending key's lock script and view key, the wallet's UTXOs as the node reports them, the
// inputs the caller names (by addition record), the funds check with the change request, and
// the transaction outputs with fresh sender randomness. Amounts are summed with checked
// 128-bit arithmetic. Every failure is a GenericFailure error. Pure functions except
// fetch_wallet_utxos (a node call) and build_tx_outputs (random draws); safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/incoming_utxo.h"
#include "veltor_cash/state/wallet/transaction_output.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::LockScriptAndWitness;
using veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey;
using veltor_cash::state::wallet::incoming_utxo::IncomingUtxo;
using veltor_cash::state::wallet::transaction_output::TxOutputList;

// What the key gives the build: the lock script (with its witness) that every input carries,
// and the view key's search text, "0x" and the lower-case hex of its compact binary form.
struct SpendingData {
  LockScriptAndWitness lock_script_and_witness;
  std::string view_key_hex;
};

// Cannot fail for a generation key; the view key's failure would be "Failed to derive view
// key: …".
[[nodiscard]] StageResult<SpendingData> derive_spending_data(const GenerationSpendingKey& key);

// The wallet's UTXOs from the text that get_utxos_from_view_key_call settles with. Errors:
// "Failed to parse UTXO response: <reader>"; "Failed to get UTXOs: <error>" unless "success"
// is the literal true (<error> the reply's "error" text, else "Unknown error"); "Missing or
// invalid utxos field"; "Failed to deserialize UTXO: <reader>" for the first bad element.
[[nodiscard]] StageResult<std::vector<IncomingUtxo>> read_wallet_utxos(std::string_view reply_text);

// Asks the node at `rpc_url` for the UTXOs the view key finds from `start_block` on (search
// depth 1000) and reads them. `then` runs once, on the thread that settles the call; an error
// of the call reaches it unchanged. REQUIRES: called inside the runtime.
void fetch_wallet_utxos(std::string rpc_url, std::string view_key_hex, int64_t start_block,
                        std::function<void(StageResult<std::vector<IncomingUtxo>>)> then);

// The inputs, in the caller's order, and their native-currency total.
struct SelectedInputs {
  std::vector<IncomingUtxo> utxos;
  NativeCurrencyAmount total;
};

// Per requested input, the first wallet UTXO with its addition record. Errors: "UTXO with
// addition_record <text> not found or already spent"; "UTXO with addition_record <text> is
// requested more than once" at the second request of one record; "Input amounts overflow".
// <text> is the caller's, exactly as given.
[[nodiscard]] StageResult<SelectedInputs> select_inputs(
    const std::vector<RequestedInput>& requested, const std::vector<IncomingUtxo>& wallet);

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

// One output per request, in order, each with its own sender randomness (five uniform field
// elements from the calling thread's cryptographic generator). A request to the key's own
// generation address for exactly `change` is the change output.
[[nodiscard]] TxOutputList build_tx_outputs(const std::vector<OutputFormat>& outputs,
                                            const GenerationSpendingKey& key,
                                            NativeCurrencyAmount change);

}  // namespace veltor_native::simple_transaction_builder
