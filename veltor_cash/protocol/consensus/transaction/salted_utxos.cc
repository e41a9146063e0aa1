/*
 * Hashes and serialises a salted UTXO list; hash() works on the field-element encoding, so it
 * covers the salt too.
 */
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::consensus::transaction {

Digest SaltedUtxos::hash() const {
  return lumera::tip5::Tip5::hash_varlen(encode_salted_utxos(*this));
}

void SaltedUtxos::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(utxos.size());
  for (const Utxo& utxo : utxos) utxo.encode_binary(w);
  // The salt always has three elements, so it needs no count.
  for (const BFieldElement& e : salt) w.put_u64(e.value());
}

std::vector<BFieldElement> encode_salted_utxos(const SaltedUtxos& salted_utxos) {
  return lumera::math::encode(salted_utxos);
}

}  // namespace veltor_cash::protocol::consensus::transaction
