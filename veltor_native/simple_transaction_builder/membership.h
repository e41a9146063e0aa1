// The inputs' membership proofs and the archival mutator set, asked of the node: one proof
// request per input in input order, each sent after the previous reply was read, then the
// mutator-set request. The fetches block for their exchanges (run them on the runtime's
// blocking pool); the readers of the replies are pure. Thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/incoming_utxo.h"
#include "veltor_cash/state/wallet/transaction_input.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"
#include "veltor_native/error/error.h"
#include "veltor_native/rpc/http_exchange.h"

namespace veltor_native::simple_transaction_builder {

using veltor_cash::protocol::consensus::transaction::LockScriptAndWitness;
using veltor_cash::state::wallet::incoming_utxo::IncomingUtxo;
using veltor_cash::state::wallet::transaction_input::TxInputList;
using veltor_cash::util_types::mutator_set::MsMembershipProof;
using veltor_cash::util_types::mutator_set::MutatorSetAccumulator;

// The search depth sent with every proof request.
inline constexpr std::string_view kProofMaxSearchDepth = "1000";

// The parameters of one proof request: "0x" and the lower-case hex of the compact binary forms
// of the input's UTXO, its addition record and its two digests.
struct ProofRequest {
  std::string utxo_hex;
  std::string addition_record_hex;
  std::string sender_randomness_hex;
  std::string receiver_preimage_hex;

  friend bool operator==(const ProofRequest&, const ProofRequest&) = default;
};
[[nodiscard]] ProofRequest proof_request(const IncomingUtxo& input);

// The proof in the result text of "archival_generateUtxoWithProof": the string member
// "msmpHex" of the object, or "msmp_hex" only when "msmpHex" is absent; every leading "0x"
// removed, the rest hex of a compact binary MsMembershipProof (later bytes ignored). Errors:
// "Invalid JSON from node: …", "Node did not return msmp_hex" (also for a node's error
// reply), "Invalid msmp_hex: " + the hex decoder's message, "Failed to deserialize msmp: " +
// the binary reader's.
[[nodiscard]] tl::expected<MsMembershipProof, std::string> read_membership_proof_result(
    std::string_view result_text);

// The accumulator in the result text of "archival_getArchivalMutatorSet": its member
// "archival_mutator_set" (null when absent) read as a GetArchivalMutatorSetResponse. Errors:
// "Failed to parse archival response: …", "Failed to deserialize
// GetArchivalMutatorSetResponse: " + the JSON reader's message.
[[nodiscard]] tl::expected<MutatorSetAccumulator, std::string> read_mutator_set_result(
    std::string_view result_text);

// Per input, in order: asks the node for its membership proof and makes the TxInput of the
// input's UTXO, `lock_script_and_witness` and the proof as the node sent it. The first
// failure ends the fetch (later inputs are not asked for): a failed node call with its own
// error, a bad reply with the reader's text (GenericFailure).
[[nodiscard]] tl::expected<TxInputList, error::Error> fetch_tx_inputs(
    const std::string& rpc_url, std::span<const IncomingUtxo> inputs,
    const LockScriptAndWitness& lock_script_and_witness, const rpc::ExchangeLimits& limits = {});

// The node's archival mutator set; errors as fetch_tx_inputs'.
[[nodiscard]] tl::expected<MutatorSetAccumulator, error::Error> fetch_mutator_set(
    const std::string& rpc_url, const rpc::ExchangeLimits& limits = {});

}  // namespace veltor_native::simple_transaction_builder
