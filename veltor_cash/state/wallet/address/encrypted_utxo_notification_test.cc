/*
 * Checks the notification code by playing the receiver: messages are taken apart and decrypted
 * with helpers written here, and compared with the payload that went in. The helpers recompute
 * keys, nonces and plaintext directly from OpenSSL, Tip5 and the serializers, so an error in the
 * encrypting code is not mirrored in the expected values. Fixed tables pin the byte packing, nonce
 * and key polynomial layouts. The last test opens the KEM ciphertext with the receiver's secret
 * vectors and compares the result with schoolbook polynomial arithmetic.
 */
#include "veltor_cash/state/wallet/address/encrypted_utxo_notification.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumera/hex.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"

namespace veltor_cash::state::wallet::address::encrypted_utxo_notification {
namespace {

namespace kem = lumera::math::lattice::kem;
using generation_address::GenerationSpendingKey;
using lumera::math::lattice::coset_ntt_noswap_64;
using lumera::math::lattice::kRingDegree;
using lumera::tip5::Digest;
using protocol::consensus::transaction::Coin;
using protocol::consensus::transaction::Utxo;

constexpr uint64_t kP = BFieldElement::kP;

// A UTXO with one coin of four state elements, as a native-currency coin has.
UtxoNotificationPayload payload(uint64_t n) {
  // The five elements differ in size on purpose-free inputs: for a = 200 they run from 200 and 201
  // through 40000 to a value just under p - 1 and one above 2^40, so both halves of the 64-bit
  // form are exercised.
  const auto digest = [](uint64_t a) {
    return Digest{{BFieldElement(a), BFieldElement(a + 1), BFieldElement(a * a),
                   BFieldElement(kP - 1 - a), BFieldElement(a << 33)}};
  };
  // `n` changes the lock script hash, one coin element and the sender randomness, so each round of
  // a test gets a different plaintext and different hash inputs for the nonce.
  Utxo utxo{
      digest(100 + n),
      {Coin{digest(200),
            {BFieldElement(n), BFieldElement(0), BFieldElement(7), BFieldElement(0xffff'ffff)}}}};
  return {std::move(utxo), digest(300 + n)};
}

std::vector<uint8_t> le_bytes(const Digest& d) {
  lumera::BinaryWriter w;
  lumera::tip5::encode_digest_binary(d, w);
  return std::move(w).take();
}

// SHAKE-256 has no fixed length and needs the XOF call to produce `n_out` bytes. The other branch
// writes the digest's own length whatever `n_out` says, so the buffer must be at least that large;
// the SHA3-256 caller passes 32.
std::vector<uint8_t> evp_digest(const EVP_MD* md, std::span<const uint8_t> input,
                                std::size_t n_out) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::vector<uint8_t> out(n_out);
  EXPECT_EQ(EVP_DigestInit_ex(ctx.get(), md, nullptr), 1);
  EXPECT_EQ(EVP_DigestUpdate(ctx.get(), input.data(), input.size()), 1);
  if (md == EVP_shake256()) {
    EXPECT_EQ(EVP_DigestFinalXOF(ctx.get(), out.data(), out.size()), 1);
  } else {
    unsigned int n = 0;
    EXPECT_EQ(EVP_DigestFinal_ex(ctx.get(), out.data(), &n), 1);
  }
  return out;
}

// The bytes that bytes_to_bfes packed, unpacked by its grammar.
std::optional<std::vector<uint8_t>> unpack(std::span<const BFieldElement> elements) {
  // Even empty data has a count element, so an empty span is malformed.
  if (elements.empty()) return std::nullopt;
  const uint64_t length = elements[0].value();
  std::vector<uint8_t> bytes;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    uint64_t f = elements[i].value();
    if (f == kP - 1) {
      // A marker must be followed by its low half. The increment also consumes that element, so
      // the loop does not read it again as a chunk.
      if (++i == elements.size()) return std::nullopt;
      // Puts back the high half that the marker stands for: p - 1 followed by 7 gives
      // ffffffff00000007.
      f = 0xffff'ffff'0000'0000 | elements[i].value();
    }
    for (int b = 7; b >= 0; --b) bytes.push_back(static_cast<uint8_t>(f >> (8 * b)));
  }
  // Too few bytes for the stated count is an error; surplus bytes are cut off as padding. The
  // elements 3, 0x6162630000000000 unpack to eight bytes and are cut to 61 62 63.
  if (bytes.size() < length) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// AES-256-GCM decryption of ciphertext ++ tag; nullopt when the tag does not verify.
std::optional<std::vector<uint8_t>> aes_256_gcm_open(std::span<const uint8_t> key,
                                                     std::span<const uint8_t> nonce,
                                                     std::span<const uint8_t> sealed) {
  if (sealed.size() < 16) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // The last 16 bytes are the tag and what precedes them is ciphertext; 184 sealed bytes split
  // into 168 and 16.
  const std::size_t n = sealed.size() - 16;
  std::vector<uint8_t> tag(sealed.begin() + n, sealed.end());
  std::vector<uint8_t> out(n);
  int len = 0, fin = 0;
  // The expected tag is set before the final call because that call does the comparison. Plaintext
  // already written to `out` by the update is dropped when it fails.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) != 1) {
    return std::nullopt;
  }
  return out;
}

// The nonce element of a payload and its 12 GCM bytes, computed here from their definition.
struct TestNonce {
  BFieldElement element;
  std::vector<uint8_t> bytes;
};
TestNonce test_nonce(const UtxoNotificationPayload& p) {
  // Element 4 of this digest is the nonce; elements 0 to 3 are the seed of the shared key in the
  // generation test.
  const Digest d = lumera::tip5::Tip5::hash_pair(p.sender_randomness, p.utxo.lock_script_hash);
  TestNonce nonce{d.values[4], std::vector<uint8_t>(12, 0)};
  for (int b = 0; b < 8; ++b)
    nonce.bytes[b] = static_cast<uint8_t>(d.values[4].value() >> (56 - 8 * b));
  return nonce;
}

// The layout the encrypted payload must have: the serialized UTXO, then the 40 bytes of the sender
// randomness.
std::vector<uint8_t> plaintext(const UtxoNotificationPayload& p) {
  std::vector<uint8_t> bytes = protocol::consensus::transaction::serialize_utxo_binary(p.utxo);
  const std::vector<uint8_t> randomness = le_bytes(p.sender_randomness);
  bytes.insert(bytes.end(), randomness.begin(), randomness.end());
  return bytes;
}

// The number of 8-byte chunks of `bytes` (zero-padded) that are at least p - 1.
std::size_t high_chunks(std::span<const uint8_t> bytes) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
    uint64_t f = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      f = (f << 8) | (offset + b < bytes.size() ? bytes[offset + b] : 0);
    }
    count += f >= kP - 1;
  }
  return count;
}

TEST(BytesToBfes, PacksChunksBigEndianWithAMarkerForHighChunks) {
  struct Case {
    const char* hex;
    std::vector<uint64_t> elements;
  };
  // The cases sit on both sides of the marker limit and cover empty input, a short last chunk, and
  // a marker followed by another chunk. In the last two, the lone ninth byte ff becomes
  // ff00000000000000, which is below p - 1 and needs no marker.
  const Case kCases[] = {
      {"", {0}},
      {"616263", {3, 0x6162'6300'0000'0000}},
      {"ffffffff00000007", {8, kP - 1, 7}},
      {"ffffffff00000000", {8, kP - 1, 0}},              // exactly p - 1
      {"ffffffffffffffff", {8, kP - 1, 0xffff'ffff}},    // 2^64 - 1
      {"fffffffeffffffff", {8, 0xffff'fffe'ffff'ffff}},  // just below p - 1
      {"0102030405060708ff", {9, 0x0102'0304'0506'0708, 0xff00'0000'0000'0000}},
      {"ffffffff00000001ff", {9, kP - 1, 1, 0xff00'0000'0000'0000}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> bytes = *lumera::hex_decode(c.hex);
    std::vector<BFieldElement> expected;
    for (uint64_t v : c.elements) expected.push_back(BFieldElement(v));
    const std::vector<BFieldElement> packed = bytes_to_bfes(bytes);
    EXPECT_EQ(packed, expected);
    // The round trip shows that the count removes the padding and that the markers can be undone.
    EXPECT_EQ(unpack(packed), bytes);
  }
}

TEST(EncryptedUtxoNotification, NonceAndKeyPolynomialLayouts) {
  EXPECT_EQ(lumera::hex_encode(nonce_bytes(BFieldElement(0x0102'0304'0506'0708))),
            "010203040506070800000000");
  // The largest canonical element still fits the eight value bytes, leaving the last four at zero.
  EXPECT_EQ(lumera::hex_encode(nonce_bytes(BFieldElement(kP - 1))), "ffffffff0000000000000000");

  struct Case {
    uint8_t byte;
    uint64_t even, odd;
  };
  // 0x01 and 0x10 tell the low nibble from the high one. 0x8c checks the order of bits inside a
  // nibble: 0xc gives 2^47 and 2^63 in the even coefficient, 0x8 gives 2^63 in the odd one.
  const Case kCases[] = {
      {0x01, uint64_t{1} << 15, 0},
      {0x10, 0, uint64_t{1} << 15},
      {0x8c, (uint64_t{1} << 47) | (uint64_t{1} << 63), uint64_t{1} << 63},
      {0xff, 0x8000'8000'8000'8000, 0x8000'8000'8000'8000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    std::array<uint8_t, 32> key;
    // With the same byte everywhere, one pair of expected values holds for all 64 coefficients.
    key.fill(c.byte);
    const CyclotomicRingElement m = encode_key_polynomial(key);
    for (std::size_t j = 0; j < 32; ++j) {
      EXPECT_EQ(m.coefficients[2 * j].value(), c.even);
      EXPECT_EQ(m.coefficients[2 * j + 1].value(), c.odd);
    }
  }
}

TEST(EncryptedUtxoNotification, SymmetricNotificationOpensWithTheKeysSeed) {
  const SymmetricKey key{testing_keys::seed(11)};
  for (uint64_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const UtxoNotificationPayload p = payload(n);
    ASSERT_EQ(plaintext(p).size(), 168u);
    const EncryptedUtxoNotification notification =
        encrypt_utxo_notification(p, ReceivingAddress(key));
    const std::vector<BFieldElement> message = notification.into_message().message;

    const TestNonce nonce = test_nonce(p);
    ASSERT_GE(message.size(), 3u);
    EXPECT_EQ(message[0], BFieldElement(80));
    EXPECT_EQ(message[1], key.receiver_identifier());
    EXPECT_EQ(message[2], nonce.element);
    // Skips the key type, receiver identifier and nonce; the packed bytes start with their count.
    const auto sealed = unpack(std::span(message).subspan(3));
    ASSERT_TRUE(sealed.has_value());
    // 168 plaintext bytes and the 16-byte tag.
    ASSERT_EQ(sealed->size(), 184u);
    // 184 bytes make 23 chunks; with the three leading elements and the byte count that is 27,
    // plus one more for each chunk that needs a marker.
    EXPECT_EQ(message.size(), 27 + high_chunks(*sealed));

    const std::vector<uint8_t> aes_key = evp_digest(EVP_shake256(), le_bytes(key.seed), 32);
    EXPECT_EQ(aes_256_gcm_open(aes_key, nonce.bytes, *sealed), plaintext(p));
    // A changed byte fails the tag.
    std::vector<uint8_t> tampered = *sealed;
    // Byte 5 lies in the ciphertext, ahead of the tag.
    tampered[5] ^= 1;
    EXPECT_EQ(aes_256_gcm_open(aes_key, nonce.bytes, tampered), std::nullopt);

    // Deterministic.
    EXPECT_EQ(encrypt_to_symmetric_key(p, key), notification);
  }
}

TEST(EncryptedUtxoNotification, GenerationNotificationOpensWithSha3OfTheSharedKey) {
  const GenerationReceivingAddress address = testing_keys::generation_key(12).to_address();
  for (uint64_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const UtxoNotificationPayload p = payload(n);
    const EncryptedUtxoNotification notification =
        encrypt_utxo_notification(p, ReceivingAddress(address));
    const std::vector<BFieldElement> message = notification.into_message().message;

    // K = SHAKE-256 of d0..d3 little-endian, d = hash_pair(sender randomness, lock hash).
    const Digest d = lumera::tip5::Tip5::hash_pair(p.sender_randomness, p.utxo.lock_script_hash);
    std::vector<uint8_t> seed = le_bytes(d);
    // Cuts the 40 digest bytes to the first 32, dropping element 4, which serves as the nonce.
    seed.resize(32);
    const std::vector<uint8_t> shared_key = evp_digest(EVP_shake256(), seed, 32);

    constexpr std::size_t kKem = 320;
    ASSERT_GE(message.size(), 2 + kKem + 1);
    EXPECT_EQ(message[0], BFieldElement(79));
    EXPECT_EQ(message[1], address.receiver_identifier);
    EXPECT_EQ(message[2 + kKem], test_nonce(p).element);
    // The sealed bytes follow two header elements, 320 KEM elements and the nonce.
    const auto sealed = unpack(std::span(message).subspan(2 + kKem + 1));
    ASSERT_TRUE(sealed.has_value());
    ASSERT_EQ(sealed->size(), 184u);
    // The symmetric base of 27 plus the 320 KEM elements.
    EXPECT_EQ(message.size(), 347 + high_chunks(*sealed));
    // The AES key is the hash of K and not K itself, so decryption succeeds only if both
    // derivation steps agree.
    EXPECT_EQ(
        aes_256_gcm_open(evp_digest(EVP_sha3_256(), shared_key, 32), test_nonce(p).bytes, *sealed),
        plaintext(p));

    std::array<uint8_t, 32> k;
    std::copy(shared_key.begin(), shared_key.end(), k.begin());
    const std::vector<BFieldElement> kem_part(message.begin() + 2, message.begin() + 2 + kKem);
    // Ties the KEM part to the same K that opened the AES part. That a receiver can recover K's
    // polynomial from it is the subject of the KemEncapsulate test.
    EXPECT_EQ(kem_part, kem_encapsulate(k, address.encryption_key).to_bfes());
    EXPECT_EQ(encrypt_to_generation_address(p, address), notification);
  }
}

// Negacyclic product in coefficient form, modulo X^64 + 1, by schoolbook.
CyclotomicRingElement negacyclic_product(const CyclotomicRingElement& a,
                                         const CyclotomicRingElement& b) {
  CyclotomicRingElement c;
  for (std::size_t i = 0; i < kRingDegree; ++i) {
    for (std::size_t j = 0; j < kRingDegree; ++j) {
      const BFieldElement t = a.coefficients[i] * b.coefficients[j];
      // X^64 equals -1 here, so a term past the top wraps round with its sign changed: i = 63, j =
      // 1 is subtracted from coefficient 0.
      if (i + j < kRingDegree) {
        c.coefficients[i + j] += t;
      } else {
        c.coefficients[i + j - kRingDegree] -= t;
      }
    }
  }
  return c;
}

CyclotomicRingElement negated(CyclotomicRingElement a) {
  for (BFieldElement& c : a.coefficients) c = -c;
  return a;
}

// The receiver's secret vectors open the ciphertext: v - <s, u> equals the transform of
// m + <e', r> - <s, e>, with e' the key pair's error, r and e the encapsulation's; the right
// side is computed in coefficient form by schoolbook products.
TEST(KemEncapsulate, TheSecretKeyOpensItToTheMessagePlusNoise) {
  const GenerationSpendingKey key = testing_keys::generation_key(13);
  const GenerationReceivingAddress address = key.to_address();
  std::array<uint8_t, 32> k;
  // Fixed bytes that differ from each other, since 37 is odd and the index stays below 256; i = 7
  // gives 264, stored as 8.
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(37 * i + 5);
  const KemCiphertext c = kem_encapsulate(k, address.encryption_key);

  // The first 32 bytes of the decryption key are the seed from which the receiver's secret vectors
  // are derived again.
  const std::span<const uint8_t, 32> secret_seed(key.decryption_key.data(), 32);
  const kem::SecretVectors receiver = kem::derive_secret_vectors(secret_seed);
  const kem::SecretVectors sender = kem::derive_secret_vectors(k);

  // With ga = A s + e', v holds <A s, r> + <e', r> + m, and <s, u> holds <A s, r> + <s, e>.
  // Subtracting cancels the A terms and leaves the message plus the two noise sums built here;
  // `sender.s` plays the part of r.
  CyclotomicRingElement expected = encode_key_polynomial(k);
  for (std::size_t i = 0; i < kModuleRank; ++i) {
    expected = expected + negacyclic_product(receiver.e.elements[i], sender.s.elements[i]);
    expected = expected + negacyclic_product(negated(receiver.s.elements[i]), sender.e.elements[i]);
  }
  // Transformed once at the end, so the noise products do not depend on multiplication in the
  // transform domain.
  coset_ntt_noswap_64(expected.coefficients);

  CyclotomicRingElement opened = c.v;
  for (std::size_t i = 0; i < kModuleRank; ++i) {
    // u and v are already transformed, so the secret vector is the one operand that still has to
    // be.
    CyclotomicRingElement s_hat = receiver.s.elements[i];
    coset_ntt_noswap_64(s_hat.coefficients);
    opened = opened + negated(s_hat) * c.u.elements[i];
  }
  // The comparison is exact: the noise is computed on both sides, not rounded away.
  EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::encrypted_utxo_notification
