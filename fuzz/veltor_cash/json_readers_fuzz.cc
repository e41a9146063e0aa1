// Feeds arbitrary input to the readers of the node's records. The first byte picks the reader:
// the JSON readers (Utxo, Coin, MutatorSetAccumulator, ActiveWindow) take the rest as JSON
// text, the binary readers (AdditionRecord, MsMembershipProof) as bytes. Every input must
// decode or fail with an error value; what decodes must write out and read back to the same
// value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "lumera/json.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace {

using lumera::Json;
using veltor_cash::protocol::consensus::transaction::Coin;
using veltor_cash::protocol::consensus::transaction::Utxo;
using veltor_cash::util_types::mutator_set::ActiveWindow;
using veltor_cash::util_types::mutator_set::AdditionRecord;
using veltor_cash::util_types::mutator_set::MsMembershipProof;
using veltor_cash::util_types::mutator_set::MutatorSetAccumulator;
using MmrAccumulator = veltor_cash::util_types::mutator_set::MmrAccumulator;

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

Json mmr_json(const MmrAccumulator& mmr) {
  Json peaks = Json::array();
  for (const auto& peak : mmr.peaks) peaks.push_back(peak.to_hex());
  return {{"leaf_count", mmr.leaf_count}, {"peaks", peaks}};
}

Json active_window_json(const ActiveWindow& window) { return {{"sbf", window.sbf}}; }

Json accumulator_json(const MutatorSetAccumulator& accumulator) {
  return {{"aocl", mmr_json(accumulator.aocl)},
          {"swbf_inactive", mmr_json(accumulator.swbf_inactive)},
          {"swbf_active", active_window_json(accumulator.swbf_active)}};
}

// Reads a record from the bytes; one that decodes must write out and read back to itself.
template <typename Record>
void read_binary(std::span<const uint8_t> bytes) {
  lumera::BinaryReader reader(bytes);
  const auto decoded = Record::decode_binary(reader);
  if (!decoded) {
    check(!decoded.error().message.empty());
    return;
  }
  lumera::BinaryWriter writer;
  decoded->encode_binary(writer);
  check(writer.bytes().size() == reader.position());
  lumera::BinaryReader again_reader(writer.bytes());
  const auto again = Record::decode_binary(again_reader);
  check(again.has_value() && *again == *decoded && again_reader.remaining() == 0);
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
  const uint8_t selector = data[0] % 6;
  if (selector == 4) {
    read_binary<AdditionRecord>({data + 1, size - 1});
    return 0;
  }
  if (selector == 5) {
    read_binary<MsMembershipProof>({data + 1, size - 1});
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto value = lumera::parse_json(text);
  // The record layer's parser accepts what the library's own parser accepts.
  check(value.has_value() == Json::accept(text));
  if (!value) return 0;
  switch (selector) {
    case 0:
      read(*value, veltor_cash::protocol::consensus::transaction::decode_utxo_json, utxo_json);
      break;
    case 1:
      read(*value, veltor_cash::protocol::consensus::transaction::decode_coin_json, coin_json);
      break;
    case 2: read(*value, MutatorSetAccumulator::from_json, accumulator_json); break;
    default: read(*value, ActiveWindow::from_json, active_window_json); break;
  }
  return 0;
}
