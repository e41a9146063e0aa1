// The node calls: one JSON-RPC exchange each, and the result text that describes its outcome.
// Each function blocks for its exchange (run it on the runtime's blocking pool); the shaping
// of a reply is a pure function of its text. Thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "veltor_native/rpc/http_exchange.h"
#include "veltor_native/runtime/completion.h"

namespace veltor_native::rpc {

using runtime::Outcome;

// Replies nested deeper than this are refused: the writer that rewrites them recurses.
inline constexpr int kMaxReplyDepth = 128;

// One JSON value; else the reader's text in the record readers' form, without the JSON
// library's tag ("number overflow parsing '1e999'"; "recursion limit exceeded" past
// kMaxReplyDepth).
[[nodiscard]] tl::expected<nlohmann::json, std::string> parse_reply(std::string_view body);

// An unsigned 64-bit decimal: an optional "+", then digits only. Errors: "cannot parse
// integer from empty string", "invalid digit found in string", "number too large to fit in
// target type".
[[nodiscard]] tl::expected<uint64_t, std::string> parse_u64_decimal(std::string_view text);

// `text` without the Unicode white-space characters at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// How each call's reply becomes its result text (after the exchange succeeded).
enum class NodeCall {
  kGetState,
  kGetChainHeight,
  kGetUtxosFromViewKey,
  kGetAdditionRecordsFromViewKey,
  kGetUtxoCreationBlock,
  kGetArchivalMutatorSet,
  kGenerateUtxoWithProof,
  kSubmitTransaction,
};
[[nodiscard]] Outcome shape_reply(NodeCall call, std::string_view body);

// The blocking calls. Errors are GenericFailure with the texts of the node-call table:
// "Failed to send RPC request: …", "Failed to get response text: …", "Failed to parse RPC
// response: …", "RPC response missing result field", and the per-call ones.
[[nodiscard]] Outcome get_state(const std::string& rpc_url, const ExchangeLimits& limits = {});
[[nodiscard]] Outcome get_chain_height(const std::string& rpc_url,
                                       const ExchangeLimits& limits = {});
[[nodiscard]] Outcome get_utxos_from_view_key(const std::string& rpc_url,
                                              const std::string& view_key, int64_t start_block,
                                              std::optional<int64_t> max_search_depth,
                                              const ExchangeLimits& limits = {});
[[nodiscard]] Outcome get_addition_records_from_view_key(
    const std::string& rpc_url, const std::string& view_key, int64_t start_block,
    std::optional<int64_t> end_block, int64_t max_search_depth, const ExchangeLimits& limits = {});
[[nodiscard]] Outcome get_utxo_creation_block(const std::string& rpc_url,
                                              const std::string& addition_record,
                                              std::optional<int64_t> max_search_depth,
                                              const ExchangeLimits& limits = {});
[[nodiscard]] Outcome get_archival_mutator_set(const std::string& rpc_url,
                                               const ExchangeLimits& limits = {});
// `max_search_depth` is a decimal text, trimmed; empty sends null; a bad text fails with
// "Invalid max_search_depth: …" before anything is sent.
[[nodiscard]] Outcome generate_utxo_with_proof(
    const std::string& rpc_url, const std::string& utxo_hex, const std::string& addition_record_hex,
    const std::string& sender_randomness_hex, const std::string& receiver_preimage_hex,
    const std::string& max_search_depth, const ExchangeLimits& limits = {});
[[nodiscard]] Outcome submit_transaction(const std::string& rpc_url,
                                         const std::string& transaction_hex,
                                         const ExchangeLimits& limits = {});

}  // namespace veltor_native::rpc
