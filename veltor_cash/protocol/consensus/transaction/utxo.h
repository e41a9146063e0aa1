// Utxo and Coin: an unspent output (the hash of the lock script that guards it and the coins
// it holds) and one coin (the hash of its type script and that script's state), with their
// compact binary, JSON and field-element forms (grammar in utxo.md, which also covers
// SaltedUtxos and LockScriptAndWitness).
// Plain values; every function is pure and safe on any thread.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "lumera/json.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

namespace veltor_cash::protocol::consensus::transaction {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;

struct Coin {
  // The program digest of the type script that governs the coin.
  Digest type_script_hash;
  // The type script's data; for the native currency the amount's four limbs.
  std::vector<BFieldElement> state;

  friend bool operator==(const Coin&, const Coin&) = default;
};

struct Utxo {
  // The program digest of the lock script that guards the output.
  Digest lock_script_hash;
  // In an order that is part of the output's identity.
  std::vector<Coin> coins;

  friend bool operator==(const Utxo&, const Utxo&) = default;

  // The variable-length Tip5 hash of the field-element encoding: the item of the output's
  // addition record.
  [[nodiscard]] Digest hash() const;

  // Compact binary form: lock_script_hash (40 bytes), the coin count (u64), then per coin
  // its type_script_hash (40 bytes), state count (u64) and state (u64 each). 128 bytes for one
  // native-currency coin.
  void encode_binary(lumera::BinaryWriter& w) const;

  // The native currency that `coins` hold: the sum of the amounts in the states of the coins
  // whose type_script_hash is the NativeCurrency digest. A state that is not an amount (not
  // exactly four elements, each below 2^32) adds nothing. Throws Panic "native currency amount
  // overflows 128 bits" when the signed 128-bit sum overflows.
  [[nodiscard]] static type_scripts::NativeCurrencyAmount get_native_currency_amount(
      std::span<const Coin> coins);

  // The type scripts that `utxos` need: the NativeCurrency digest, then every coin's
  // type_script_hash in order of first appearance, without repetitions. Callers pass the
  // input UTXOs followed by the output UTXOs.
  [[nodiscard]] static std::vector<Digest> type_script_hashes(std::span<const Utxo> utxos);
};

// The compact binary form of `utxo`.
[[nodiscard]] std::vector<uint8_t> serialize_utxo_binary(const Utxo& utxo);

// JSON readers (the node's form), by the record rules of lumera/json.h:
//   Coin: {"type_script_hash": digest text, "state": [u64, ...]} or [type_script_hash, state];
//         each state integer (0 to 2^64 - 1) is taken modulo p.
//   Utxo: {"lock_script_hash": digest text, "coins": [Coin, ...]} or [lock_script_hash, coins].
// The error is the reader's message, e.g. "missing field `coins`", "duplicate field `state`",
// "invalid type: null, expected struct Utxo", "invalid length 1, expected struct Coin with 2
// elements" or "invalid length 3, expected fewer elements in array".
[[nodiscard]] lumera::JsonResult<Coin> decode_coin_json(const lumera::Json& value);
[[nodiscard]] lumera::JsonResult<std::vector<Coin>> decode_coin_list_json(
    const lumera::Json& value);
[[nodiscard]] lumera::JsonResult<Utxo> decode_utxo_json(const lumera::Json& value);

// Field-element encodings (the codec specialisations below):
//   Coin = [n + 1, n, state..., type_script_hash...]
//   Utxo = [length of the coin list's encoding, coin list, lock_script_hash...]
[[nodiscard]] std::vector<BFieldElement> encode_utxo(const Utxo& utxo);
// [count, then per UTXO the length of its encoding and its encoding].
[[nodiscard]] std::vector<BFieldElement> encode_utxo_list(const std::vector<Utxo>& utxos);
// [count, then the five elements of each digest].
[[nodiscard]] std::vector<BFieldElement> encode_digest_list(const std::vector<Digest>& digests);

}  // namespace veltor_cash::protocol::consensus::transaction

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::Coin>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::Coin,
                        &veltor_cash::protocol::consensus::transaction::Coin::type_script_hash,
                        &veltor_cash::protocol::consensus::transaction::Coin::state> {};

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::Utxo>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::Utxo,
                        &veltor_cash::protocol::consensus::transaction::Utxo::lock_script_hash,
                        &veltor_cash::protocol::consensus::transaction::Utxo::coins> {};
