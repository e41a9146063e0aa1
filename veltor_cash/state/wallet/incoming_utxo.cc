/*
 * Recomputes the addition record of a reported UTXO and reads such a UTXO from JSON. The stored
 * value is the receiver preimage, while the commitment takes the postimage, so it is hashed on
 * each call.
 */
#include "veltor_cash/state/wallet/incoming_utxo.h"

#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::incoming_utxo {

using lumera::JsonField;

util_types::mutator_set::AdditionRecord IncomingUtxo::addition_record() const {
  return util_types::mutator_set::UtxoTriple{utxo, sender_randomness,
                                             address::common::postimage(receiver_preimage)}
      .addition_record();
}

lumera::JsonResult<IncomingUtxo> IncomingUtxo::from_json(const lumera::Json& value) {
  auto fields = lumera::read_json_record(
      value, "IncomingUtxo", JsonField{"utxo", protocol::consensus::transaction::decode_utxo_json},
      JsonField{"sender_randomness", lumera::tip5::decode_digest_json_map_value},
      JsonField{"receiver_preimage", lumera::tip5::decode_digest_json_map_value},
      JsonField{"is_guesser_fee", lumera::read_json_bool});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  // The names bind by position, in the order of the fields above. Both digests have one type, so
  // swapping them would still compile.
  auto& [utxo, sender_randomness, receiver_preimage, is_guesser_fee] = *fields;
  return IncomingUtxo{std::move(utxo), sender_randomness, receiver_preimage, is_guesser_fee};
}

}  // namespace veltor_cash::state::wallet::incoming_utxo
