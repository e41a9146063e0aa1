// Encrypted UTXO notifications: the payload of an output encrypted with AES-256-GCM for its
// receiver, the AES key transported by the lattice KEM for a generation address or derived
// from the seed of a symmetric key, and the announcement that carries it. Deterministic: the
// notification is a function of the payload and the address alone; the message layout is in
// address.md. Pure functions, safe on any thread; the KEM's vector sum runs on the
// data-parallel pool.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/lattice/cyclotomic_ring_element.h"
#include "lumera/math/lattice/kem.h"
#include "lumera/math/lattice/module_element.h"
#include "veltor_cash/protocol/consensus/transaction/announcement.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/address/receiving_address.h"
#include "veltor_cash/state/wallet/address/symmetric_key.h"
#include "veltor_cash/state/wallet/utxo_notification.h"

namespace veltor_cash::state::wallet::address::encrypted_utxo_notification {

using generation_address::GenerationReceivingAddress;
using lumera::math::BFieldElement;
using lumera::math::lattice::CyclotomicRingElement;
using lumera::math::lattice::kModuleRank;
using lumera::math::lattice::ModuleElement;
using lumera::math::lattice::kem::PublicKey;
using protocol::consensus::transaction::Announcement;
using receiving_address::ReceivingAddress;
using symmetric_key::SymmetricKey;
using utxo_notification::UtxoNotificationPayload;

// The first element of a notification's message: the kind of receiving key.
inline constexpr BFieldElement GENERATION_KEY_TYPE{79};
inline constexpr BFieldElement SYMMETRIC_KEY_TYPE{80};

struct EncryptedUtxoNotification {
  // For a generation address the KEM ciphertext (320 elements), then for both kinds the nonce
  // element and bytes_to_bfes of the AES ciphertext with its tag.
  std::vector<BFieldElement> ciphertext;
  BFieldElement key_type;
  BFieldElement receiver_identifier;

  friend bool operator==(const EncryptedUtxoNotification&,
                         const EncryptedUtxoNotification&) = default;

  // [key_type, receiver_identifier] ++ ciphertext.
  [[nodiscard]] Announcement into_message() const;
};

// The KEM ciphertext of a 32-byte key: u and v in the transform domain.
struct KemCiphertext {
  ModuleElement<kModuleRank> u;
  CyclotomicRingElement v;

  // u0, u1, u2, u3, v, each its 64 coefficients in order: 320 elements.
  [[nodiscard]] std::vector<BFieldElement> to_bfes() const;
};

// Notifications to either kind of address, by its kind. The announcement depends only on the
// payload and the address: the same sender randomness and lock-script hash give the same AES
// key and GCM nonce (see deterministically_derive_seed_and_nonce), so a sender must draw a
// fresh sender randomness for every output.
[[nodiscard]] EncryptedUtxoNotification encrypt_utxo_notification(
    const UtxoNotificationPayload& payload, const ReceivingAddress& address);

// AES key = SHAKE-256 of the key's 40 seed bytes; message [80, receiver identifier of the
// seed, nonce element, bytes_to_bfes(AES ciphertext)].
[[nodiscard]] EncryptedUtxoNotification encrypt_to_symmetric_key(
    const UtxoNotificationPayload& payload, const SymmetricKey& key);

// Shared key K = SHAKE-256 of the payload's 32-byte seed, encapsulated under the address's
// public key; AES key = SHA3-256(K); message [79, the address's receiver identifier, the KEM
// ciphertext, nonce element, bytes_to_bfes(AES ciphertext)].
[[nodiscard]] EncryptedUtxoNotification encrypt_to_generation_address(
    const UtxoNotificationPayload& payload, const GenerationReceivingAddress& address);

// Encapsulates `key` under `public_key` with randomness drawn from the key itself: with
// (r, e) the secret vectors of `key` (kem::derive_secret_vectors) in the transform domain and
// A = derive_public_matrix(public_key.seed), u_i = sum_k A[k][i] * r_k + e_i (the transpose of
// A) and v = sum_k ga_k * r_k + transform(encode_key_polynomial(key)).
[[nodiscard]] KemCiphertext kem_encapsulate(std::span<const uint8_t, 32> key,
                                            const PublicKey& public_key);

// The message polynomial of a 32-byte key, in coefficient form: byte j with bits b0 (least
// significant) .. b7 gives coefficient 2j = b0 2^15 + b1 2^31 + b2 2^47 + b3 2^63 and
// coefficient 2j + 1 the same of b4 .. b7.
[[nodiscard]] CyclotomicRingElement encode_key_polynomial(std::span<const uint8_t, 32> key);

// Bytes as field elements: the byte count, then per 8-byte chunk (the last padded with zero
// bytes) its big-endian value f when f < p - 1, else the two elements p - 1 and f mod 2^32.
[[nodiscard]] std::vector<BFieldElement> bytes_to_bfes(std::span<const uint8_t> bytes);

// The 12-byte GCM nonce of a nonce element: its canonical value big-endian, then four zeros.
[[nodiscard]] std::array<uint8_t, 12> nonce_bytes(BFieldElement nonce);

}  // namespace veltor_cash::state::wallet::address::encrypted_utxo_notification
