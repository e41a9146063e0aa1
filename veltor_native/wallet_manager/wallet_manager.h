// WalletManager: the wallet's stateless operations behind the JavaScript class of the same
// name: JSON-RPC request builders and the network description. Every method is a function of
// its arguments alone; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_native/bip39/mnemonic.h"
#include "veltor_native/rpc/node_rpc_request.h"
#include "veltor_native/runtime/completion.h"

namespace veltor_native::wallet_manager {

// The search depth of a request whose caller gives none.
using rpc::kDefaultMaxSearchDepth;

// The errors of the view-key steps, shared with the transaction builder: "Failed to serialize
// view key: <message>" and "Failed to derive view key: <message>" (GenericFailure).
[[nodiscard]] error::Error view_key_serialize_error(std::string_view message);
[[nodiscard]] error::Error view_key_derive_error(std::string_view message);

// The compact binary form of the view key of `key`, or the view-key derive error (a symmetric
// key). The view key's secret parts are wiped once it is encoded.
[[nodiscard]] tl::expected<bip39::Wiped<std::vector<uint8_t>>, error::Error> view_key_binary(
    const veltor_cash::state::wallet::address::addressable_key::SpendingKey& key);

class WalletManager {
 public:
  // {"id":1,"jsonrpc":"2.0","method":"chain_height","params":{}}; also the request of
  // buildChainHeightRequest.
  [[nodiscard]] static std::string build_test_rpc_request();

  // {"id":1,"jsonrpc":"2.0","method":"chain_header","params":{}}.
  [[nodiscard]] static std::string build_chain_header_request();

  // "wallet_getUtxosFromViewKey" with "endBlock", "maxSearchDepth" (1000 when absent),
  // "startBlock" and "viewKey" (as given). No range checks.
  [[nodiscard]] static std::string build_get_utxos_request(const std::string& view_key,
                                                           int64_t start_block, int64_t end_block,
                                                           std::optional<int64_t> max_search_depth);

  // "archival_getUtxoCreationBlock" with "additionRecord" (as given) and "maxSearchDepth"
  // (1000 when absent).
  [[nodiscard]] static std::string build_get_utxo_creation_block_request(
      const std::string& addition_record, std::optional<int64_t> max_search_depth);

  // The wallet's keys from a BIP-39 phrase of 18 English words (the words are joined with
  // spaces, then normalised):
  // {"receiver_identifier":"0x<16>","spending_key_hex":"0x<88>","success":true,
  //  "view_key_hex":"0x<240>"}. A bad phrase returns {"error":"Invalid seed phrase: <why>"};
  // a key failure is an error value.
  [[nodiscard]] static runtime::Outcome generate_keys_from_seed(
      const bip39::Wiped<std::vector<std::string>>& words);

  // Spending-key hex: every leading "0x" removed, then digits of either case; the key seed is
  // the first 40 bytes, or bytes 4..43 of the 44-byte form generate_keys_from_seed returns
  // (exactly 44 bytes, the first four zero).
  // {"lock_script_and_witness_hex":"0x…","success":true}; bad hex or a short key returns
  // {"error":"Invalid hex: …"} or {"error":"Failed to deserialize spending key: …"}.
  [[nodiscard]] static runtime::Outcome create_lock_script_and_witness(
      const bip39::Wiped<std::string>& spending_key_hex);

  // "0x" and the view key's 120-byte form; bad hex ("Invalid spending key hex: …") and a short
  // key ("Failed to deserialize spending key: …") are error values.
  [[nodiscard]] static runtime::Outcome spending_key_to_view_key_hex(
      const bip39::Wiped<std::string>& spending_key_hex);

  // The node calls: each settles `done` with its result text or error (see rpc/node_calls.h)
  // after one exchange on the runtime's blocking pool. REQUIRES: called inside the runtime.
  static void get_state_call(std::string rpc_url, runtime::Completion done);
  static void get_chain_height_call(std::string rpc_url, runtime::Completion done);
  static void get_utxos_from_view_key_call(std::string rpc_url, std::string view_key,
                                           int64_t start_block,
                                           std::optional<int64_t> max_search_depth,
                                           runtime::Completion done);
  static void get_addition_records_from_view_key_call(std::string rpc_url, std::string view_key,
                                                      int64_t start_block,
                                                      std::optional<int64_t> end_block,
                                                      int64_t max_search_depth,
                                                      runtime::Completion done);
  static void get_utxo_creation_block_call(std::string rpc_url, std::string addition_record,
                                           std::optional<int64_t> max_search_depth,
                                           runtime::Completion done);
  static void get_archival_mutator_set(std::string rpc_url, runtime::Completion done);
  static void generate_utxo_with_proof_call(std::string rpc_url, std::string utxo_hex,
                                            std::string addition_record_hex,
                                            std::string sender_randomness_hex,
                                            std::string receiver_preimage_hex,
                                            std::string max_search_depth, runtime::Completion done);
  static void submit_transaction_call(std::string rpc_url, std::string transaction_hex,
                                      runtime::Completion done);

  // The network the module serves, always the main network:
  // {"description":"Veltor Main Network","is_mainnet":true,"network":"Main","network_id":0}.
  [[nodiscard]] static std::string get_network_info();
};

}  // namespace veltor_native::wallet_manager
