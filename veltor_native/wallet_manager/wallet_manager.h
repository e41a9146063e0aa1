// WalletManager: the wallet's stateless operations behind the JavaScript class of the same
// name: JSON-RPC request builders and the network description. Every method is a function of
// its arguments alone; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

  // The network the module serves, always the main network:
  // {"description":"Veltor Main Network","is_mainnet":true,"network":"Main","network_id":0}.
  [[nodiscard]] static std::string get_network_info();
};

}  // namespace veltor_native::wallet_manager
