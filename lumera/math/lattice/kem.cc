/*
 * Expands seeds with SHAKE-256 and builds key pairs from them. Key generation hashes its
 * randomness twice under different suffix bytes, expands one result into the short vectors s and e
 * and the other into the matrix A, moves s and e to evaluation form, and accumulates A * s + e row
 * by row. The same input gives the same key pair, since no other source of randomness enters. The
 * only shared state is the digest handle fetched from OpenSSL.
 */
#include "lumera/math/lattice/kem.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

#include "lumera/math/internal/debug_text.h"
#include "lumera/panic.h"

namespace lumera::math::lattice::kem {
namespace {

// Fetched once and kept for the life of the process.
const EVP_MD* shake256_md() {
  // Initialisation of a function-local static is thread-safe. A failed fetch is kept as well, so a
  // null result stays null for later calls.
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHAKE256", nullptr);
  return md;
}

// 4 short elements of s, then 4 of e.
constexpr std::size_t kSecretExpansionBytes = 2 * kModuleRank * kShortSampleBytes;
// 4 * 4 entries of 576 bytes, 9216 in total.
constexpr std::size_t kMatrixExpansionBytes = kModuleRank * kModuleRank * kUniformSampleBytes;
static_assert(kSecretExpansionBytes == 4096 && kMatrixExpansionBytes == 9216);

template <std::size_t kLength>
Seed shake256_of_suffixed(std::span<const uint8_t, kLength> input, uint8_t suffix) {
  // One byte longer than the input: 32 bytes of randomness become a 33-byte message, so suffixes
  // 0x00 and 0x01 give two unrelated seeds.
  std::array<uint8_t, kLength + 1> buffer;
  std::copy(input.begin(), input.end(), buffer.begin());
  buffer[kLength] = suffix;
  return shake256(buffer);
}

}  // namespace

void shake256_xof(std::span<const uint8_t> input, std::span<uint8_t> output) {
  const EVP_MD* md = shake256_md();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Short-circuiting stops at the first failed step, so a null digest or context is not used. The
  // XOF final call takes the output length, and may be made once per context.
  const bool ok = md != nullptr && ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, input.data(), input.size()) == 1 &&
                  EVP_DigestFinalXOF(ctx, output.data(), output.size()) == 1;
  // Freed before the check so that the failure path releases it too; freeing null is a no-op.
  EVP_MD_CTX_free(ctx);
  LUMERA_CHECK(ok, "SHAKE-256 is not available from OpenSSL");
}

Seed shake256(std::span<const uint8_t> input) {
  Seed out;
  shake256_xof(input, out);
  return out;
}

SecretVectors derive_secret_vectors(std::span<const uint8_t, 32> seed) {
  std::array<uint8_t, kSecretExpansionBytes> x;
  shake256_xof(seed, x);
  const std::span<const uint8_t, kSecretExpansionBytes> bytes(x);
  SecretVectors out;
  for (std::size_t k = 0; k < kModuleRank; ++k) {
    out.s.elements[k] = CyclotomicRingElement::sample_short(
        bytes.subspan(kShortSampleBytes * k).first<kShortSampleBytes>());
    // With rank 4 the offset starts at 512 * 4 = 2048, right after the last element of s.
    out.e.elements[k] = CyclotomicRingElement::sample_short(
        bytes.subspan(kShortSampleBytes * (kModuleRank + k)).first<kShortSampleBytes>());
  }
  return out;
}

PublicMatrix derive_public_matrix(std::span<const uint8_t, 32> seed) {
  std::array<uint8_t, kMatrixExpansionBytes> y;
  shake256_xof(seed, y);
  const std::span<const uint8_t, kMatrixExpansionBytes> bytes(y);
  PublicMatrix a;
  for (std::size_t i = 0; i < kModuleRank; ++i) {
    for (std::size_t j = 0; j < kModuleRank; ++j) {
      a[i][j] = CyclotomicRingElement::sample_uniform(
          bytes.subspan(kUniformSampleBytes * (kModuleRank * i + j)).first<kUniformSampleBytes>());
    }
  }
  return a;
}

KeyPair keygen(std::span<const uint8_t, 32> randomness) {
  const Seed public_seed = shake256_of_suffixed(randomness, 0x00);
  const Seed secret_seed = shake256_of_suffixed(randomness, 0x01);

  auto [s, e] = derive_secret_vectors(secret_seed);
  const PublicMatrix a = derive_public_matrix(public_seed);
  for (std::size_t k = 0; k < kModuleRank; ++k) {
    // A is sampled directly in evaluation form, so s and e must be transformed before the
    // entry-wise products and sums below mean ring operations.
    coset_ntt_noswap_64(s.elements[k].coefficients);
    coset_ntt_noswap_64(e.elements[k].coefficients);
  }

  KeyPair pair;
  // The key keeps the two seeds, not the vectors; s and e can be derived again from the first half
  // and A from the second.
  std::copy(secret_seed.begin(), secret_seed.end(), pair.secret_key.begin());
  std::copy(public_seed.begin(), public_seed.end(), pair.secret_key.begin() + secret_seed.size());
  pair.public_key.seed = public_seed;
  // Row i of A against s (A * s, not the transpose), entry by entry.
  for (std::size_t i = 0; i < kModuleRank; ++i) {
    // Starting from e[i] adds the error term without a separate pass.
    CyclotomicRingElement acc = e.elements[i];
    for (std::size_t j = 0; j < kModuleRank; ++j) {
      for (std::size_t c = 0; c < kRingDegree; ++c) {
        acc.coefficients[c] += a[i][j].coefficients[c] * s.elements[j].coefficients[c];
      }
    }
    pair.public_key.ga.elements[i] = acc;
  }
  return pair;
}

std::string PublicKey::debug_string(DebugStyle style) const {
  std::vector<std::string> bytes;
  bytes.reserve(seed.size());
  for (const uint8_t b : seed) bytes.push_back(internal::debug_uint(b, style));
  return internal::debug_record(
      "PublicKey", {{"seed", internal::debug_list(bytes, style)}, {"ga", ga.debug_string(style)}},
      style);
}

std::ostream& operator<<(std::ostream& os, const PublicKey& pk) { return os << pk.debug_string(); }

}  // namespace lumera::math::lattice::kem
