// Feeds arbitrary text to the JSON readers of the node's records. The first byte picks the
// reader (Utxo or Coin); the rest is the JSON text. Every input must parse and decode or fail
// with an error value; what decodes must write out and read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lumera/json.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

namespace {

using lumera::Json;
using veltor_cash::protocol::consensus::transaction::Coin;
using veltor_cash::protocol::consensus::transaction::Utxo;

void check(bool condition) {
  if (!condition) std::abort();
}

// The object form, with canonical state values.
Json coin_json(const Coin& coin) {
  Json state = Json::array();
  for (const auto& e : coin.state) state.push_back(e.value());
  return {{"type_script_hash", coin.type_script_hash.to_hex()}, {"state", state}};
}

Json utxo_json(const Utxo& utxo) {
  Json coins = Json::array();
  for (const Coin& coin : utxo.coins) coins.push_back(coin_json(coin));
  return {{"lock_script_hash", utxo.lock_script_hash.to_hex()}, {"coins", coins}};
}

template <typename Decode, typename Encode>
void read(const Json& value, Decode decode, Encode encode) {
  const auto decoded = decode(value);
  if (!decoded) {
    check(!decoded.error().empty());
    return;
  }
  const auto again = decode(encode(*decoded));
  check(again.has_value() && *again == *decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto value = lumera::parse_json(text);
  // The record layer's parser accepts what the library's own parser accepts.
  check(value.has_value() == Json::accept(text));
  if (!value) return 0;
  if (data[0] % 2 == 0) {
    read(*value, veltor_cash::protocol::consensus::transaction::decode_utxo_json, utxo_json);
  } else {
    read(*value, veltor_cash::protocol::consensus::transaction::decode_coin_json, coin_json);
  }
  return 0;
}
