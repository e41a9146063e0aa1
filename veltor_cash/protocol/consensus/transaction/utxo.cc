/*
 * Gives UTXOs their hash, their compact bytes and their JSON decoding, and answers two questions
 * about coins: how much native currency they hold and which type scripts they name. Two encodings
 * exist side by side: the field-element one feeds the hash, the byte one serves storage in binary
 * form, and neither is derived from the other.
 */
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

#include <algorithm>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"

namespace veltor_cash::protocol::consensus::transaction {

using lumera::Json;
using lumera::JsonField;
using lumera::JsonResult;

// Hashes the field-element encoding, so a change to what encode_utxo returns changes the hash.
Digest Utxo::hash() const { return lumera::tip5::Tip5::hash_varlen(encode_utxo(*this)); }

// Both lists carry a count. One coin with one state element takes 40 + 8 + 40 + 8 + 8 = 104 bytes.
void Utxo::encode_binary(lumera::BinaryWriter& w) const {
  lumera::tip5::encode_digest_binary(lock_script_hash, w);
  w.put_len(coins.size());
  for (const Coin& coin : coins) {
    lumera::tip5::encode_digest_binary(coin.type_script_hash, w);
    w.put_len(coin.state.size());
    for (const BFieldElement& e : coin.state) w.put_u64(e.value());
  }
}

// Sums only coins whose type script is the native currency; an empty span gives zero.
type_scripts::NativeCurrencyAmount Utxo::get_native_currency_amount(std::span<const Coin> coins) {
  using type_scripts::NativeCurrencyAmount;
  const Digest& native_currency = type_scripts::native_currency::NativeCurrency::hash();
  NativeCurrencyAmount total;
  for (const Coin& coin : coins) {
    if (coin.type_script_hash != native_currency) continue;
    const auto amount = lumera::math::decode<NativeCurrencyAmount>(coin.state);
    // A native coin whose state does not decode counts as nothing and does not stop the sum.
    if (!amount) continue;
    // Coin states come from the node: a sum that leaves the 128-bit range is refused, not
    // wrapped.
    LUMERA_CHECK(!__builtin_add_overflow(total.units, amount->units, &total.units),
                 "native currency amount overflows 128 bits");
  }
  return total;
}

// The native currency comes first even if no coin uses it; the others follow in order of first
// appearance, without repeats. Coins of types A, B, A give native, A, B.
std::vector<Digest> Utxo::type_script_hashes(std::span<const Utxo> utxos) {
  std::vector<Digest> hashes{type_scripts::native_currency::NativeCurrency::hash()};
  for (const Utxo& utxo : utxos) {
    for (const Coin& coin : utxo.coins) {
      if (std::find(hashes.begin(), hashes.end(), coin.type_script_hash) == hashes.end()) {
        hashes.push_back(coin.type_script_hash);
      }
    }
  }
  return hashes;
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
  // Bound by reference so that the state can be moved out of the parsed record.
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
