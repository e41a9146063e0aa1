// WalletManager: the wallet's stateless operations behind the JavaScript class of the same
// name: JSON-RPC request builders and the network description. Every method is a function of
// its arguments alone; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "veltor_native/runtime/completion.h"

namespace veltor_native::wallet_manager {

// The search depth of a request whose caller gives none.
inline constexpr int64_t kDefaultMaxSearchDepth = 1000;

class WalletManager {
 public:
  // {"id":1,"jsonrpc":"2.0","method":"chain_height","params":{}}; also the request of
  // buildChainHeightRequest.
  [[nodiscard]] static std::string build_test_rpc_request();

  // {"id":1,"jsonrpc":"2.0","method":"chain_header","params":{}}.
  [[nodiscard]] static std::string build_chain_header_request();

  // "wallet_getUtxosFromViewKey" with "endBlock", "maxSearchDepth" (1000 when absent),
  // "startBlock" and "viewKey" (as given). No range checks.
  [[nodiscard]] static std::string build_get_utxos_request(
      const std::string& view_key, int64_t start_block, int64_t end_block,
      std::optional<int64_t> max_search_depth);

  // "archival_getUtxoCreationBlock" with "additionRecord" (as given) and "maxSearchDepth"
  // (1000 when absent).
  [[nodiscard]] static std::string build_get_utxo_creation_block_request(
      const std::string& addition_record, std::optional<int64_t> max_search_depth);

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
                                            std::string max_search_depth,
                                            runtime::Completion done);
  static void submit_transaction_call(std::string rpc_url, std::string transaction_hex,
                                      runtime::Completion done);

  // The network the module serves, always the main network:
  // {"description":"Veltor Main Network","is_mainnet":true,"network":"Main","network_id":0}.
  [[nodiscard]] static std::string get_network_info();
};

}  // namespace veltor_native::wallet_manager
