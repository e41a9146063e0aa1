#include "veltor_cash/protocol/consensus/transaction/utxo.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::consensus::transaction {

using lumera::Json;
using lumera::JsonField;
using lumera::JsonResult;

Digest Utxo::hash() const { return lumera::tip5::Tip5::hash_varlen(encode_utxo(*this)); }

void Utxo::encode_binary(lumera::BinaryWriter& w) const {
  lumera::tip5::encode_digest_binary(lock_script_hash, w);
  w.put_len(coins.size());
  for (const Coin& coin : coins) {
    lumera::tip5::encode_digest_binary(coin.type_script_hash, w);
    w.put_len(coin.state.size());
    for (const BFieldElement& e : coin.state) w.put_u64(e.value());
  }
}

std::vector<uint8_t> serialize_utxo_binary(const Utxo& utxo) {
  lumera::BinaryWriter w;
  utxo.encode_binary(w);
  return std::move(w).take();
}

JsonResult<Coin> decode_coin_json(const Json& value) {
  auto fields = lumera::read_json_record(
      value, "Coin", JsonField{"type_script_hash", lumera::tip5::decode_digest_json_map_value},
      JsonField{"state", lumera::read_json_list(BFieldElement::from_json)});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  auto& [type_script_hash, state] = *fields;
  return Coin{type_script_hash, std::move(state)};
}

JsonResult<std::vector<Coin>> decode_coin_list_json(const Json& value) {
  return lumera::read_json_list(value, decode_coin_json);
}

JsonResult<Utxo> decode_utxo_json(const Json& value) {
  auto fields = lumera::read_json_record(
      value, "Utxo", JsonField{"lock_script_hash", lumera::tip5::decode_digest_json_map_value},
      JsonField{"coins", decode_coin_list_json});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  auto& [lock_script_hash, coins] = *fields;
  return Utxo{lock_script_hash, std::move(coins)};
}

std::vector<BFieldElement> encode_utxo(const Utxo& utxo) { return lumera::math::encode(utxo); }

std::vector<BFieldElement> encode_utxo_list(const std::vector<Utxo>& utxos) {
  return lumera::math::encode(utxos);
}

std::vector<BFieldElement> encode_digest_list(const std::vector<Digest>& digests) {
  return lumera::math::encode(digests);
}

}  // namespace veltor_cash::protocol::consensus::transaction
