// Test-only: a chain state for a stand-in node, made of the protocol's own records. One UTXO
// of a given amount, owned by a generation key, lies at leaf 1 of a two-leaf AOCL (leaf 0 some
// earlier output), so its membership proof is a one-digest path; the Bloom filter is empty.
// The node's replies to the calls of a transaction build are the JSON forms the node's
// readers accept. Pure functions.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/incoming_utxo.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace veltor_native::simple_transaction_builder::testing {

struct ChainState {
  veltor_cash::state::wallet::incoming_utxo::IncomingUtxo utxo;
  veltor_cash::util_types::mutator_set::MsMembershipProof membership_proof;
  veltor_cash::util_types::mutator_set::MutatorSetAccumulator accumulator;
};

// `owner`'s UTXO of `amount` (one native-currency coin) in a mutator set that holds it.
[[nodiscard]] ChainState make_chain_state(
    const veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey& owner,
    veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount amount);

// The "result" of each call, by method: "node_getState" (height 2 on the network of that name),
// "wallet_getUtxosFromViewKey" ({"utxos": [the UTXO]}), "archival_generateUtxoWithProof"
// ({"msmpHex": "0x…"}) and "archival_getArchivalMutatorSet" ({"archivalMutatorSet": …}).
[[nodiscard]] nlohmann::json node_results(const ChainState& state, std::string_view network_name);

// "0x" and the hex of the UTXO's addition record in its binary form: the input's name in a
// transaction request.
[[nodiscard]] std::string addition_record_hex(const ChainState& state);

}  // namespace veltor_native::simple_transaction_builder::testing
