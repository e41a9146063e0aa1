// The first two stages of buildTransaction: the node's state, with the network taken from it,
// and the decoding of the caller's request (spending key, input addition records, fee,
// outputs). Both only read and check; their checks run in a fixed order and the first failing
// one decides the message. Every failure is a GenericFailure error. Pure functions, safe on
// any thread; fetch_node_state settles through the runtime.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "veltor_cash/application/config/network.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/receiving_address.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"
#include "veltor_native/bip39/mnemonic.h"
#include "veltor_native/error/error.h"
#include "veltor_native/rpc/node_records.h"

namespace veltor_native::simple_transaction_builder {

using error::Error;
using veltor_cash::application::config::network::Network;
using veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount;
using veltor_cash::state::wallet::address::addressable_key::SpendingKey;
using veltor_cash::state::wallet::address::receiving_address::ReceivingAddress;
using veltor_cash::util_types::mutator_set::AdditionRecord;

// A value of a stage, or the error that ends buildTransaction.
template <typename T>
using StageResult = tl::expected<T, Error>;

// What the node's state tells the build: the state as reported, and its network.
struct NodeState {
  rpc::StateInfo state;
  Network network;
};

// Reads the text that WalletManager::get_state_call settles with ({"state":…,"success":true}
// or, after a node error, {"error":…,"success":false}). Errors, in this order:
// "Failed to parse state response: <reader>" (not JSON), "Failed to deserialize
// GetStateResponse: <reader>" (no "state" member reads as null; "state" not a StateInfo),
// "Failed to parse network: <reason>" (network_from_name's reasons).
[[nodiscard]] StageResult<NodeState> read_node_state(std::string_view state_text);

// Step 1: asks the node at `rpc_url` for its state and reads it. `then` runs once, on the
// thread that settles the call; an error of the call reaches it unchanged.
// REQUIRES: called inside the runtime.
void fetch_node_state(std::string rpc_url, std::function<void(StageResult<NodeState>)> then);

// A requested output: where to, and how much.
struct OutputFormat {
  ReceivingAddress address;
  NativeCurrencyAmount amount;
};

// An input the caller names: its text exactly as given, and the record decoded from it.
struct RequestedInput {
  std::string text;
  AdditionRecord addition_record;
};

// The caller's request after step 2.
struct DecodedRequest {
  bip39::Wiped<SpendingKey> spending_key;  // a generation key
  std::vector<RequestedInput> inputs;
  NativeCurrencyAmount fee;
  std::vector<OutputFormat> outputs;
};

// The hexadecimal text rule: every leading lower-case "0x" removed, then pairs of digits of
// either case, one byte each. Error: "Invalid hex: " and the decoder's reason ("Odd number of
// digits", checked first, or "Invalid character 'X' at position 1").
[[nodiscard]] StageResult<std::vector<uint8_t>> parse_hex_data(std::string_view text);

// Each text by the hex rule, then read as an AdditionRecord (40 bytes; more are ignored), in
// list order; the first failure ends the list. Errors: "Invalid hex: …", "Failed to
// deserialize addition record: <reader>".
[[nodiscard]] StageResult<std::vector<RequestedInput>> parse_addition_records(
    const std::vector<std::string>& texts);

// The fee as a coin amount. Errors: "Failed to parse fee: <reason>" (coins_from_str's
// reasons), and "Failed to parse fee: the fee must not be negative: <text>" for a fee below
// zero, the text as the caller gave it.
[[nodiscard]] StageResult<NativeCurrencyAmount> parse_fee(std::string_view text);

// The caller's arguments of step 2, as converted from JavaScript.
struct Request {
  bip39::Wiped<std::string> spending_key_hex;
  std::vector<std::string> input_addition_records;
  std::vector<std::string> output_addresses;
  std::vector<std::string> output_amounts;
  std::string fee;
};

// Step 2, the checks in this order: the key's hex ("Invalid hex: …"); the addition records;
// the fee; the key's binary form ("Failed to deserialize spending key: <reader>"); per output
// pair, for as many pairs as the shorter list holds, the address for `network` ("Failed to
// parse address <text>: <reason>"), then the amount ("Invalid amount <text>: <reason>", and
// "Invalid amount <text>: the amount must not be negative" below zero); last the key kind ("Invalid
// spending key type" for a symmetric key). Texts are quoted exactly as the caller gave them.
[[nodiscard]] StageResult<DecodedRequest> decode_request(const Request& request,
                                                         const Network& network);

}  // namespace veltor_native::simple_transaction_builder
