/*
 * Encrypts an output's payload for its receiver and lays the result out as field elements for an
 * announcement. encrypt_utxo_notification picks the path by kind of address; both paths take their
 * nonce from the payload and finish in append_aes_part, which encrypts, packs and appends. They
 * differ in the AES key: one comes from the symmetric key's seed, the other from a shared key that
 * kem_encapsulate hides under the address's public key. The generation path must therefore store
 * the KEM ciphertext before the AES part is appended.
 */
#include "veltor_cash/state/wallet/address/encrypted_utxo_notification.h"

#include <openssl/evp.h>

#include <memory>

#include "lumera/binary.h"
#include "lumera/panic.h"
#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::address::encrypted_utxo_notification {
namespace {

namespace kem = lumera::math::lattice::kem;
using lumera::math::lattice::coset_ntt_noswap_64;
using lumera::math::lattice::kRingDegree;

constexpr std::size_t kTagBytes = 16;
// = p - 1: the marker before the low half of a chunk that is not below it.
constexpr uint64_t kChunkMarker = BFieldElement::kP - 1;

std::array<uint8_t, 32> sha3_256(std::span<const uint8_t> input) {
  std::array<uint8_t, 32> out;
  unsigned int n = 0;
  // The length is compared as well as the status, so a digest that does not fill the 32 bytes is
  // not returned.
  const bool ok =
      EVP_Digest(input.data(), input.size(), out.data(), &n, EVP_sha3_256(), nullptr) == 1;
  LUMERA_CHECK(ok && n == out.size(), "SHA3-256 is not available from OpenSSL");
  return out;
}

// The ciphertext followed by the 16-byte tag; no associated data.
std::vector<uint8_t> aes_256_gcm_encrypt(std::span<const uint8_t, 32> key,
                                         std::span<const uint8_t, 12> nonce,
                                         std::span<const uint8_t> plaintext) {
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  std::vector<uint8_t> out(plaintext.size() + kTagBytes);
  int n_update = 0, n_final = 0;
  // The chain stops at the first failure, and its order matters: the cipher is chosen first, the
  // nonce length is set before the nonce is loaded, and the tag can be read only after the final
  // call. GCM adds no padding, so the written bytes must equal the plaintext length; the tag then
  // goes into the 16 bytes kept behind them.
  const bool ok =
      ctx != nullptr &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out.data(), &n_update, plaintext.data(),
                        static_cast<int>(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out.data() + n_update, &n_final) == 1 &&
      static_cast<std::size_t>(n_update + n_final) == plaintext.size() &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          out.data() + plaintext.size()) == 1;
  LUMERA_CHECK(ok, "AES-256-GCM encryption failed");
  return out;
}

std::vector<uint8_t> payload_bytes(const UtxoNotificationPayload& payload) {
  lumera::BinaryWriter w;
  payload.encode_binary(w);
  return std::move(w).take();
}

// [nonce element] ++ bytes_to_bfes(AES-256-GCM of the payload), appended to `out`.
void append_aes_part(const UtxoNotificationPayload& payload, std::span<const uint8_t, 32> key,
                     BFieldElement nonce, std::vector<BFieldElement>& out) {
  const std::array<uint8_t, 12> iv = nonce_bytes(nonce);
  const std::vector<BFieldElement> packed =
      bytes_to_bfes(aes_256_gcm_encrypt(key, iv, payload_bytes(payload)));
  // The nonce element travels in the clear, since the receiver must rebuild the GCM nonce from it
  // before decrypting. Appending keeps whatever the caller has already put in `out`.
  out.push_back(nonce);
  out.insert(out.end(), packed.begin(), packed.end());
}

}  // namespace

Announcement EncryptedUtxoNotification::into_message() const {
  Announcement announcement;
  announcement.message.reserve(2 + ciphertext.size());
  announcement.message.push_back(key_type);
  announcement.message.push_back(receiver_identifier);
  announcement.message.insert(announcement.message.end(), ciphertext.begin(), ciphertext.end());
  return announcement;
}

std::vector<BFieldElement> KemCiphertext::to_bfes() const {
  std::vector<BFieldElement> out;
  // No length is written: the size is fixed at (4 + 1) * 64 = 320 elements, which is how a reader
  // finds the nonce element that follows. The coefficients stay in the transform domain.
  out.reserve((kModuleRank + 1) * kRingDegree);
  for (const CyclotomicRingElement& element : u.elements) {
    out.insert(out.end(), element.coefficients.begin(), element.coefficients.end());
  }
  out.insert(out.end(), v.coefficients.begin(), v.coefficients.end());
  return out;
}

EncryptedUtxoNotification encrypt_utxo_notification(const UtxoNotificationPayload& payload,
                                                    const ReceivingAddress& address) {
  // A null generation pointer means the address holds a symmetric key, which is what the
  // dereference below relies on.
  if (const GenerationReceivingAddress* generation = address.generation()) {
    return encrypt_to_generation_address(payload, *generation);
  }
  return encrypt_to_symmetric_key(payload, *address.symmetric());
}

EncryptedUtxoNotification encrypt_to_symmetric_key(const UtxoNotificationPayload& payload,
                                                   const SymmetricKey& key) {
  // The payload's own seed is not used here: the key's seed makes the AES key.
  const BFieldElement nonce =
      utxo_notification::deterministically_derive_seed_and_nonce(payload).second;
  EncryptedUtxoNotification notification;
  notification.key_type = SYMMETRIC_KEY_TYPE;
  notification.receiver_identifier = key.receiver_identifier();
  // This AES key is the same for each payload sent to `key`, so the nonce alone keeps two
  // encryptions apart.
  append_aes_part(payload, common::shake256_of_seed(key.seed), nonce, notification.ciphertext);
  return notification;
}

EncryptedUtxoNotification encrypt_to_generation_address(const UtxoNotificationPayload& payload,
                                                        const GenerationReceivingAddress& address) {
  const auto [seed, nonce] = utxo_notification::deterministically_derive_seed_and_nonce(payload);
  // The shared key depends on the payload and not on the address; the address enters through its
  // public key in the encapsulation.
  const kem::Seed shared_key = kem::shake256(seed);
  EncryptedUtxoNotification notification;
  notification.key_type = GENERATION_KEY_TYPE;
  notification.receiver_identifier = address.receiver_identifier;
  // This assignment replaces the whole vector, so it has to come before append_aes_part.
  notification.ciphertext = kem_encapsulate(shared_key, address.encryption_key).to_bfes();
  append_aes_part(payload, sha3_256(shared_key), nonce, notification.ciphertext);
  return notification;
}

KemCiphertext kem_encapsulate(std::span<const uint8_t, 32> key, const PublicKey& public_key) {
  // `r` and `e` are put into the transform domain first, where a ring product is taken coefficient
  // by coefficient. The public key's `ga` is multiplied as it stands, so it must already be in
  // that domain.
  auto [r, e] = kem::derive_secret_vectors(key);
  for (std::size_t k = 0; k < kModuleRank; ++k) {
    coset_ntt_noswap_64(r.elements[k].coefficients);
    coset_ntt_noswap_64(e.elements[k].coefficients);
  }
  const kem::PublicMatrix a = kem::derive_public_matrix(public_key.seed);

  // Column i of A against r (the transpose of the key generation's A * s).
  ModuleElement<kModuleRank> a_transpose_r;
  // The row index k runs in the inner loop, giving the transpose. A receiver computing <s, u> then
  // gets the same A terms that <ga, r> puts into v, and they cancel; with a[i][k] they would not.
  // The sums start from default-constructed elements, which must be zero.
  for (std::size_t i = 0; i < kModuleRank; ++i) {
    CyclotomicRingElement& acc = a_transpose_r.elements[i];
    for (std::size_t k = 0; k < kModuleRank; ++k) acc = acc + a[k][i] * r.elements[k];
  }
  KemCiphertext out;
  out.u = a_transpose_r + e;

  // The message is built in coefficient form and has to be transformed before it can be added to
  // v.
  CyclotomicRingElement message = encode_key_polynomial(key);
  coset_ntt_noswap_64(message.coefficients);
  for (std::size_t k = 0; k < kModuleRank; ++k) {
    out.v = out.v + public_key.ga.elements[k] * r.elements[k];
  }
  out.v = out.v + message;
  return out;
}

// The 32 bytes give 64 nibbles, one per coefficient, low nibble first. The gaps between the bits
// leave room for the noise that opening adds. For byte 0x8c the low nibble 0xc sets bits 2 and 3,
// giving 2^47 + 2^63, and the high nibble 0x8 gives 2^63. The largest value, 0x8000800080008000,
// is below p, so nothing is reduced.
CyclotomicRingElement encode_key_polynomial(std::span<const uint8_t, 32> key) {
  // Bit b of a nibble lands at 2^(15 + 16 b), each in its own 16-bit lane.
  const auto nibble = [](unsigned bits) {
    uint64_t v = 0;
    for (unsigned b = 0; b < 4; ++b) v |= static_cast<uint64_t>((bits >> b) & 1) << (15 + 16 * b);
    return BFieldElement(v);
  };
  CyclotomicRingElement m;
  for (std::size_t j = 0; j < key.size(); ++j) {
    m.coefficients[2 * j] = nibble(key[j] & 0xf);
    m.coefficients[2 * j + 1] = nibble(key[j] >> 4);
  }
  return m;
}

std::vector<BFieldElement> bytes_to_bfes(std::span<const uint8_t> bytes) {
  std::vector<BFieldElement> out;
  out.reserve(1 + (bytes.size() + 7) / 8);
  // The count tells a reader how much zero padding to drop from the last chunk. Empty input yields
  // the single element 0.
  out.push_back(BFieldElement(bytes.size()));
  for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
    uint64_t f = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t i = offset + b;
      f = (f << 8) | (i < bytes.size() ? bytes[i] : 0);
    }
    // A chunk equal to p - 1 is escaped too, so a marker is never mistaken for data. Chunks from p
    // - 1 upward share the high half ffffffff, so the low half is enough to restore them:
    // ffffffff00000007 becomes p - 1, 7, and ffffffff00000000 becomes p - 1, 0.
    if (f < kChunkMarker) {
      out.push_back(BFieldElement(f));
    } else {
      out.push_back(BFieldElement(kChunkMarker));
      out.push_back(BFieldElement(f & 0xffff'ffff));
    }
  }
  return out;
}

std::array<uint8_t, 12> nonce_bytes(BFieldElement nonce) {
  // The zero initialisation supplies the last four bytes; the loop fills the first eight, most
  // significant first.
  std::array<uint8_t, 12> out{};
  const uint64_t v = nonce.value();
  for (std::size_t b = 0; b < 8; ++b) out[b] = static_cast<uint8_t>(v >> (56 - 8 * b));
  return out;
}

}  // namespace veltor_cash::state::wallet::address::encrypted_utxo_notification
