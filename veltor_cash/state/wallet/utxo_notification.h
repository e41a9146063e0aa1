// UtxoNotificationPayload: what the receiver of an output must learn to recognise and spend
// it, the UTXO and its sender randomness; with its compact binary form and the key material
// and nonce that its encryption derives from it. Plain values; pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

namespace veltor_cash::state::wallet::utxo_notification {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using protocol::consensus::transaction::Utxo;

struct UtxoNotificationPayload {
  Utxo utxo;
  Digest sender_randomness;

  friend bool operator==(const UtxoNotificationPayload&, const UtxoNotificationPayload&) = default;

  // Compact binary form: the UTXO's, then the sender randomness (40 bytes). 168 bytes for a
  // UTXO with one native-currency coin. This is the plaintext of a notification.
  void encode_binary(lumera::BinaryWriter& w) const;
};

// The 32-byte seed and the nonce element of a payload's encryption: with
// d = hash_pair(sender_randomness, utxo.lock_script_hash), the seed is the canonical values
// of d0..d3 as u64 little-endian and the nonce element is d4.
// Deterministic: payloads that share the sender randomness and the lock-script hash share
// seed and nonce, and so share AES key and GCM nonce. GCM is safe only while no key and nonce
// encrypt two different plaintexts, so a sender randomness must never be used twice.
[[nodiscard]] std::pair<std::array<uint8_t, 32>, BFieldElement>
deterministically_derive_seed_and_nonce(const UtxoNotificationPayload& payload);

}  // namespace veltor_cash::state::wallet::utxo_notification
