/*
 * Builds the request as a JSON object; its members come out in key order, whatever order they are
 * assigned in.
 */
#include "veltor_native/rpc/node_rpc_request.h"

#include "veltor_native/rpc/json_text.h"

namespace veltor_native::rpc {

std::string NodeRpcRequest::to_json_text() const {
  nlohmann::json request = nlohmann::json::object();
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  request["params"] = params;
  request["id"] = 1;
  return rpc::to_json_text(request);
}

}  // namespace veltor_native::rpc
