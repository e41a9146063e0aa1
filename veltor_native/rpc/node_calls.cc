#include "veltor_native/rpc/node_calls.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <utility>

#include "lumera/json.h"
#include "veltor_native/rpc/json_text.h"
#include "veltor_native/rpc/node_rpc_request.h"

namespace veltor_native::rpc {
namespace {

using error::Error;
using nlohmann::json;

tl::unexpected<Error> fail(std::string message) {
  return tl::unexpected(Error::generic(std::move(message)));
}

struct TooDeep {};

// {"error":E,"success":false}.
std::string node_error(const json& e) {
  json result = json::object();
  result["error"] = e;
  result["success"] = false;
  return to_json_text(result);
}

std::string success(std::string_view key, const json& value) {
  json result = json::object();
  result[std::string(key)] = value;
  result["success"] = true;
  return to_json_text(result);
}

// The non-negative integer of a JSON number, if it is one.
std::optional<uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value.get<int64_t>());
  }
  return std::nullopt;
}

Outcome chain_height(const json& result) {
  if (!result.is_object() || !result.contains("height")) return fail("missing height");
  const json& height = result["height"];
  if (const std::optional<uint64_t> h = non_negative_integer(height)) {
    return success("chain_height", *h);
  }
  if (height.is_string()) {
    const auto parsed = parse_u64_decimal(height.get_ref<const std::string&>());
    if (!parsed) return fail("invalid height: " + parsed.error());
    return success("chain_height", *parsed);
  }
  return fail("missing height");
}

Outcome utxo_creation_block(const json& result) {
  if (result.is_object()) {
    if (const auto e = result.find("error"); e != result.end() && !e->is_null()) {
      return node_error(*e);
    }
  }
  // A result that is not a well-formed creation block is the node's failure, not a block
  // with no outputs.
  std::optional<uint64_t> last, count;
  if (result.is_object()) {
    if (const auto x = result.find("last_aocl_index_in_block"); x != result.end()) {
      last = non_negative_integer(*x);
    }
    if (const auto y = result.find("num_outputs_in_block"); y != result.end()) {
      count = non_negative_integer(*y);
    }
  }
  if (!last || !count) return node_error("Invalid creation-block result from node");
  json shaped = json::object();
  shaped["last_aocl_index_in_block"] = *last;
  shaped["num_outputs_in_block"] = *count;
  shaped["success"] = true;
  return to_json_text(shaped);
}

Outcome exchange(const std::string& url, const NodeRpcRequest& request, NodeCall call,
                 const ExchangeLimits& limits) {
  auto body = post_json(url, request.to_json_text(), limits);
  if (!body) {
    return fail(fmt::format("{}{}",
                            body.error().stage == ExchangeError::Stage::kSend
                                ? "Failed to send RPC request: "
                                : "Failed to get response text: ",
                            body.error().text));
  }
  return shape_reply(call, *body);
}

json named(std::initializer_list<std::pair<const char*, json>> members) {
  json params = json::object();
  for (const auto& [key, value] : members) params[key] = value;
  return params;
}

json optional_number(std::optional<int64_t> n) { return n ? json(*n) : json(nullptr); }

}  // namespace

tl::expected<json, std::string> parse_reply(std::string_view body) {
  try {
    return json::parse(body, [](int depth, json::parse_event_t, json&) {
      if (depth >= kMaxReplyDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return tl::unexpected(std::string("recursion limit exceeded"));
  } catch (const json::exception& e) {
    return tl::unexpected(lumera::json_exception_text(e.what()));
  }
}

tl::expected<uint64_t, std::string> parse_u64_decimal(std::string_view text) {
  if (text.empty()) return tl::unexpected(std::string("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return tl::unexpected(std::string("invalid digit found in string"));
  for (const char c : digits) {
    if (c < '0' || c > '9') return tl::unexpected(std::string("invalid digit found in string"));
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return tl::unexpected(std::string("number too large to fit in target type"));
  }
  return value;
}

std::string_view trim_white_space(std::string_view text) {
  // The White_Space characters in UTF-8.
  static constexpr std::array<std::string_view, 25> kSpaces = {
      "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
      "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
      "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (const std::string_view s : kSpaces) {
      if (text.starts_with(s)) {
        text.remove_prefix(s.size());
        trimmed = true;
      }
      if (text.ends_with(s)) {
        text.remove_suffix(s.size());
        trimmed = true;
      }
    }
  }
  return text;
}

Outcome shape_reply(NodeCall call, std::string_view body) {
  if (call == NodeCall::kGetAdditionRecordsFromViewKey) return std::string(body);
  const bool proof = call == NodeCall::kGenerateUtxoWithProof;
  auto reply = parse_reply(body);
  if (!reply) {
    return fail((proof ? "Invalid JSON from node: " : "Failed to parse RPC response: ") +
                reply.error());
  }
  if (reply->is_object()) {
    if (const auto e = reply->find("error"); e != reply->end()) return node_error(*e);
  }
  if (!reply->is_object() || !reply->contains("result")) {
    if (proof) return std::string(body);
    return fail("RPC response missing result field");
  }
  const json& result = (*reply)["result"];
  switch (call) {
    case NodeCall::kGetState: return success("state", result);
    case NodeCall::kGetChainHeight: return chain_height(result);
    case NodeCall::kGetUtxosFromViewKey:
      if (!result.is_object() || !result.contains("utxos")) {
        return fail("UTXO response missing utxos field");
      }
      return success("utxos", result["utxos"]);
    case NodeCall::kGetUtxoCreationBlock: return utxo_creation_block(result);
    case NodeCall::kGetArchivalMutatorSet: return success("archival_mutator_set", result);
    case NodeCall::kGenerateUtxoWithProof: return to_json_text(result);
    case NodeCall::kSubmitTransaction: return success("result", result);
    case NodeCall::kGetAdditionRecordsFromViewKey: break;
  }
  return std::string(body);
}

Outcome get_state(const std::string& rpc_url, const ExchangeLimits& limits) {
  return exchange(rpc_url, {"node_getState"}, NodeCall::kGetState, limits);
}

Outcome get_chain_height(const std::string& rpc_url, const ExchangeLimits& limits) {
  return exchange(rpc_url, {"chain_height"}, NodeCall::kGetChainHeight, limits);
}

Outcome get_utxos_from_view_key(const std::string& rpc_url, const std::string& view_key,
                                int64_t start_block, std::optional<int64_t> max_search_depth,
                                const ExchangeLimits& limits) {
  const json params = named({{"maxSearchDepth", max_search_depth.value_or(kDefaultMaxSearchDepth)},
                             {"startBlock", start_block},
                             {"viewKey", view_key}});
  return exchange(rpc_url, {"wallet_getUtxosFromViewKey", params}, NodeCall::kGetUtxosFromViewKey,
                  limits);
}

Outcome get_addition_records_from_view_key(const std::string& rpc_url, const std::string& view_key,
                                           int64_t start_block, std::optional<int64_t> end_block,
                                           int64_t max_search_depth, const ExchangeLimits& limits) {
  const json params = named({{"endBlock", optional_number(end_block)},
                             {"maxSearchDepth", max_search_depth},
                             {"startBlock", start_block},
                             {"viewKey", view_key}});
  return exchange(rpc_url, {"wallet_getAdditionRecordsFromViewKey", params},
                  NodeCall::kGetAdditionRecordsFromViewKey, limits);
}

Outcome get_utxo_creation_block(const std::string& rpc_url, const std::string& addition_record,
                                std::optional<int64_t> max_search_depth,
                                const ExchangeLimits& limits) {
  const json params =
      named({{"additionRecord", addition_record},
             {"maxSearchDepth", max_search_depth.value_or(kDefaultMaxSearchDepth)}});
  return exchange(rpc_url, {"archival_getUtxoCreationBlock", params},
                  NodeCall::kGetUtxoCreationBlock, limits);
}

Outcome get_archival_mutator_set(const std::string& rpc_url, const ExchangeLimits& limits) {
  return exchange(rpc_url, {"archival_getArchivalMutatorSet"}, NodeCall::kGetArchivalMutatorSet,
                  limits);
}

Outcome generate_utxo_with_proof(const std::string& rpc_url, const std::string& utxo_hex,
                                 const std::string& addition_record_hex,
                                 const std::string& sender_randomness_hex,
                                 const std::string& receiver_preimage_hex,
                                 const std::string& max_search_depth,
                                 const ExchangeLimits& limits) {
  json depth = nullptr;
  if (const std::string_view text = trim_white_space(max_search_depth); !text.empty()) {
    const auto parsed = parse_u64_decimal(text);
    if (!parsed) return fail("Invalid max_search_depth: " + parsed.error());
    depth = *parsed;
  }
  const json params = named({{"additionRecordHex", addition_record_hex},
                             {"maxSearchDepth", depth},
                             {"receiverPreimageHex", receiver_preimage_hex},
                             {"senderRandomnessHex", sender_randomness_hex},
                             {"utxoHex", utxo_hex}});
  return exchange(rpc_url, {"archival_generateUtxoWithProof", params},
                  NodeCall::kGenerateUtxoWithProof, limits);
}

Outcome submit_transaction(const std::string& rpc_url, const std::string& transaction_hex,
                           const ExchangeLimits& limits) {
  return exchange(rpc_url,
                  {"mempool_submitTransaction", named({{"transactionHex", transaction_hex}})},
                  NodeCall::kSubmitTransaction, limits);
}

}  // namespace veltor_native::rpc
