// NodeRpcRequest: the JSON-RPC 2.0 request body of every exchange with a node. Plain value.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace veltor_native::rpc {

// The search depth of a request whose caller gives none.
inline constexpr int64_t kDefaultMaxSearchDepth = 1000;

struct NodeRpcRequest {
  std::string method;
  // Named parameters as an object, or an empty array for a method without parameters.
  nlohmann::json params = nlohmann::json::array();

  // {"id":1,"jsonrpc":"2.0","method":<method>,"params":<params>}: every request has id 1.
  [[nodiscard]] std::string to_json_text() const;
};

}  // namespace veltor_native::rpc
