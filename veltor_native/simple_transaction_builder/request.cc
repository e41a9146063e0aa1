/*
 * Turns a node's reply and the caller's strings into typed values, each step returning either its
 * value or an Error that ends the work. fetch_node_state hands the reply text to read_node_state,
 * which yields the state together with its parsed network. decode_request needs such a network to
 * parse addresses, and builds on parse_hex_data, parse_addition_records and parse_fee. Lower-level
 * errors are wrapped with a prefix naming the step, so the order of the checks is visible to
 * callers through the message. Nothing is kept between calls.
 */
#include "veltor_native/simple_transaction_builder/request.h"

#include <fmt/format.h>

#include <utility>

#include "lumera/hex.h"
#include "lumera/json.h"
#include "veltor_native/runtime/completion.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::simple_transaction_builder {

namespace {

using veltor_cash::application::config::network::network_from_name;
using veltor_cash::state::wallet::address::addressable_key::decode_spending_key_binary;

Error fail(std::string message) { return Error::generic(std::move(message)); }

// Leaves the reason without a prefix and lets negative amounts through; parse_fee and
// decode_request each add their own wording and sign check.
StageResult<NativeCurrencyAmount> parse_amount(std::string_view text) {
  auto amount = NativeCurrencyAmount::coins_from_str(text);
  if (!amount) return tl::unexpected(fail(std::move(amount.error())));
  return *amount;
}

}  // namespace

StageResult<NodeState> read_node_state(std::string_view state_text) {
  auto value = lumera::parse_json(state_text);
  if (!value) {
    return tl::unexpected(fail(fmt::format("Failed to parse state response: {}", value.error())));
  }
  const auto deserialize_error = [](std::string_view reason) {
    return tl::unexpected(fail(fmt::format("Failed to deserialize GetStateResponse: {}", reason)));
  };
  // `state` points either here or into `value`, so both must outlive the read below. A reply such
  // as [1,2], or an object without the member, leaves it at this null, and the reader then reports
  // "invalid type: null".
  const lumera::Json null;
  const lumera::Json* state = &null;
  if (value->is_object()) {
    auto member = lumera::json_member(*value, "state");
    if (!member) return deserialize_error(member.error());
    if (*member != nullptr) state = *member;
  }
  auto response = rpc::read_get_state_response(*state);
  if (!response) return deserialize_error(response.error());
  // Must come before the move in the return below, which empties the state this name is read from.
  auto network = network_from_name(response->state.network);
  if (!network) {
    return tl::unexpected(fail(fmt::format("Failed to parse network: {}", network.error())));
  }
  return NodeState{std::move(response->state), *network};
}

void fetch_node_state(std::string rpc_url, std::function<void(StageResult<NodeState>)> then) {
  wallet_manager::WalletManager::get_state_call(
      std::move(rpc_url), runtime::Completion([then = std::move(then)](runtime::Outcome text) {
        // and_then runs the reader only on a successful outcome; an error skips it and arrives
        // without any parse prefix.
        then(text.and_then([](const std::string& t) { return read_node_state(t); }));
      }));
}

// "0x0x12" loses both prefixes and gives the single byte 0x12. Positions in errors count from
// after the prefixes. Text that is empty or only "0x" gives an empty vector, not an error, so
// checking the length is left to whoever reads the bytes.
StageResult<std::vector<uint8_t>> parse_hex_data(std::string_view text) {
  while (text.starts_with("0x")) text.remove_prefix(2);
  auto bytes = lumera::hex_decode(text);
  if (!bytes) return tl::unexpected(fail("Invalid hex: " + bytes.error().message));
  return std::move(*bytes);
}

StageResult<std::vector<RequestedInput>> parse_addition_records(
    const std::vector<std::string>& texts) {
  std::vector<RequestedInput> inputs;
  inputs.reserve(texts.size());
  for (const std::string& text : texts) {
    auto bytes = parse_hex_data(text);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    auto record = veltor_cash::util_types::mutator_set::deserialize_addition_record(*bytes);
    if (!record) {
      return tl::unexpected(
          fail(fmt::format("Failed to deserialize addition record: {}", record.error().message)));
    }
    inputs.push_back(RequestedInput{text, *record});
  }
  return inputs;
}

StageResult<NativeCurrencyAmount> parse_fee(std::string_view text) {
  auto fee = parse_amount(text);
  if (!fee) return tl::unexpected(fail("Failed to parse fee: " + fee.error().message));
  // Tests the parsed units, not the text, so "-0" passes as zero.
  if (fee->units < 0) {
    return tl::unexpected(
        fail(fmt::format("Failed to parse fee: the fee must not be negative: {}", text)));
  }
  return *fee;
}

StageResult<DecodedRequest> decode_request(const Request& request, const Network& network) {
  auto key_bytes = parse_hex_data(*request.spending_key_hex);
  if (!key_bytes) return tl::unexpected(std::move(key_bytes.error()));
  // Moved into the wrapper before the later checks, so every early return from here on leaves the
  // key bytes held by it.
  const bip39::Wiped<std::vector<uint8_t>> key_data(std::move(*key_bytes));

  auto inputs = parse_addition_records(request.input_addition_records);
  if (!inputs) return tl::unexpected(std::move(inputs.error()));

  auto fee = parse_fee(request.fee);
  if (!fee) return tl::unexpected(std::move(fee.error()));

  // Comes after the fee on purpose of order: key "0x0000" with fee "1.2.3" is valid hex, so the
  // fee's error is reported, not the key's.
  auto decoded_key = decode_spending_key_binary(*key_data);
  if (!decoded_key) {
    return tl::unexpected(
        fail(fmt::format("Failed to deserialize spending key: {}", decoded_key.error().message)));
  }
  bip39::Wiped<SpendingKey> spending_key(std::move(*decoded_key));

  // Addresses and amounts pair up by index, and the surplus of the longer list is ignored unread:
  // three addresses with two amounts give n = 2. If either list is empty, the result has no
  // outputs and no error.
  const size_t n = std::min(request.output_addresses.size(), request.output_amounts.size());
  std::vector<OutputFormat> outputs;
  outputs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& address_text = request.output_addresses[i];
    auto address = ReceivingAddress::from_bech32m(address_text, network);
    if (!address) {
      return tl::unexpected(
          fail(fmt::format("Failed to parse address {}: {}", address_text, address.error())));
    }
    const std::string& amount_text = request.output_amounts[i];
    auto amount = parse_amount(amount_text);
    if (!amount) {
      return tl::unexpected(
          fail(fmt::format("Invalid amount {}: {}", amount_text, amount.error().message)));
    }
    if (amount->units < 0) {
      return tl::unexpected(
          fail(fmt::format("Invalid amount {}: the amount must not be negative", amount_text)));
    }
    outputs.push_back(OutputFormat{std::move(*address), *amount});
  }

  // Checked last, so a symmetric key with a malformed address reports the address. Code that takes
  // a DecodedRequest may rely on generation() being non-null.
  if (spending_key->generation() == nullptr) {
    return tl::unexpected(fail("Invalid spending key type"));
  }
  return DecodedRequest{std::move(spending_key), std::move(*inputs), *fee, std::move(outputs)};
}

}  // namespace veltor_native::simple_transaction_builder
