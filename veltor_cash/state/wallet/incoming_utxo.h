// IncomingUtxo: a UTXO that the node reports as the wallet's, with the digests that identify
// it in the mutator set, and its JSON form. Plain value; every function is pure and safe on
// any thread.
#pragma once

#include "lumera/json.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"

namespace veltor_cash::state::wallet::incoming_utxo {

using lumera::tip5::Digest;
using protocol::consensus::transaction::Utxo;

struct IncomingUtxo {
  Utxo utxo;
  Digest sender_randomness;
  Digest receiver_preimage;
  // Carried as the node sends it; read by nothing here.
  bool is_guesser_fee = false;

  friend bool operator==(const IncomingUtxo&, const IncomingUtxo&) = default;

  // The commitment of (utxo, sender_randomness, hash_pair(receiver_preimage, zero digest)):
  // for a UTXO paid to a generation address, the addition record its sender computed.
  [[nodiscard]] util_types::mutator_set::AdditionRecord addition_record() const;

  // JSON (the node's), by the record rules of lumera/json.h: {"utxo": Utxo, "sender_randomness":
  // digest text, "receiver_preimage": digest text, "is_guesser_fee": bool} or the array of the
  // four; e.g. "missing field `is_guesser_fee`", "invalid type: null, expected struct
  // IncomingUtxo", "invalid length 3, expected struct IncomingUtxo with 4 elements".
  [[nodiscard]] static lumera::JsonResult<IncomingUtxo> from_json(const lumera::Json& value);
};

}  // namespace veltor_cash::state::wallet::incoming_utxo
