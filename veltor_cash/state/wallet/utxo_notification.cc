/*
 * Serialises a notification payload and derives its seed and nonce element from a single hash,
 * whose first four elements fill the seed and whose fifth is the nonce.
 */
#include "veltor_cash/state/wallet/utxo_notification.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::state::wallet::utxo_notification {

void UtxoNotificationPayload::encode_binary(lumera::BinaryWriter& w) const {
  utxo.encode_binary(w);
  lumera::tip5::encode_digest_binary(sender_randomness, w);
}

std::pair<std::array<uint8_t, 32>, BFieldElement> deterministically_derive_seed_and_nonce(
    const UtxoNotificationPayload& payload) {
  const Digest d =
      lumera::tip5::Tip5::hash_pair(payload.sender_randomness, payload.utxo.lock_script_hash);
  std::array<uint8_t, 32> seed;
  for (std::size_t i = 0; i < 4; ++i) {
    const uint64_t v = d.values[i].value();
    // Lowest byte first: 0x0102 in element 1 sets seed[8] to 0x02 and seed[9] to 0x01.
    for (std::size_t b = 0; b < 8; ++b) seed[8 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return {seed, d.values[4]};
}

}  // namespace veltor_cash::state::wallet::utxo_notification
