/*
 * Builds JSON-RPC request texts and the network description as strings, without sending anything.
 * Each request builder pairs a method name with a params object in a NodeRpcRequest, which renders
 * the text. No state is kept between calls, so they can be made in any order.
 */
#include "veltor_native/wallet_manager/wallet_manager.h"

#include <nlohmann/json.hpp>

#include "veltor_cash/application/config/network.h"
#include "veltor_native/rpc/json_text.h"
#include "veltor_native/rpc/node_rpc_request.h"

namespace veltor_native::wallet_manager {
namespace {

using nlohmann::json;
using rpc::NodeRpcRequest;
namespace network = veltor_cash::application::config::network;

// Builders send parameterless methods with an empty object.
std::string parameterless_request(const char* method) {
  // json::object() matters: a default-constructed json is null and would not be written as {}.
  return NodeRpcRequest{method, json::object()}.to_json_text();
}

}  // namespace

std::string WalletManager::build_test_rpc_request() {
  return parameterless_request("chain_height");
}

std::string WalletManager::build_chain_header_request() {
  return parameterless_request("chain_header");
}

std::string WalletManager::build_get_utxos_request(const std::string& view_key, int64_t start_block,
                                                   int64_t end_block,
                                                   std::optional<int64_t> max_search_depth) {
  // nlohmann's default object keeps its keys sorted, so the order of these assignments does not
  // affect the text: endBlock comes out first although viewKey is set first.
  json params = json::object();
  params["viewKey"] = view_key;
  params["startBlock"] = start_block;
  params["endBlock"] = end_block;
  // Only an absent depth becomes 1000; an explicit 0 or -1 is sent unchanged.
  params["maxSearchDepth"] = max_search_depth.value_or(kDefaultMaxSearchDepth);
  return NodeRpcRequest{"wallet_getUtxosFromViewKey", std::move(params)}.to_json_text();
}

std::string WalletManager::build_get_utxo_creation_block_request(
    const std::string& addition_record, std::optional<int64_t> max_search_depth) {
  json params = json::object();
  params["additionRecord"] = addition_record;
  params["maxSearchDepth"] = max_search_depth.value_or(kDefaultMaxSearchDepth);
  return NodeRpcRequest{"archival_getUtxoCreationBlock", std::move(params)}.to_json_text();
}

std::string WalletManager::get_network_info() {
  const network::Network served = network::Network::main();
  json info = json::object();
  info["network"] = network::debug_text(served);
  info["network_id"] = network::network_id(served);
  info["is_mainnet"] = served == network::Network::main();
  // This text is a literal and does not follow `served`, unlike the name and id above, so a change
  // of network must update it too.
  info["description"] = "Veltor Main Network";
  return rpc::to_json_text(info);
}

}  // namespace veltor_native::wallet_manager
