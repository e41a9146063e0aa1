// Key generation of the lattice KEM over F_p[X]/(X^64 + 1) of rank 4, and the deterministic
// expansion of 32-byte seeds into its secret vectors and public matrix with SHAKE-256.
// Every function is pure and safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "lumera/math/lattice/cyclotomic_ring_element.h"
#include "lumera/math/lattice/module_element.h"

namespace lumera::math::lattice {

// The secret key: the 32-byte secret seed followed by the 32-byte public seed. It has no text
// form, so that nothing prints it by accident.
using KemSecretKey = std::array<uint8_t, 64>;

namespace kem {

using Seed = std::array<uint8_t, 32>;
using Vector = ModuleElement<kModuleRank>;
// Entry [i][j] is row i, column j; row-major, so entry [i][j] is the (4i + j)-th ring element.
using PublicMatrix = std::array<std::array<CyclotomicRingElement, kModuleRank>, kModuleRank>;

struct PublicKey {
  // Expands into the public matrix.
  Seed seed{};
  // A * s + e, in evaluation form.
  Vector ga;

  // Debug: "PublicKey { seed: [b0, b1, ...], ga: ModuleElement { .. } }", or the pretty shape.
  [[nodiscard]] std::string debug_string(DebugStyle style = {}) const;

  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

std::ostream& operator<<(std::ostream& os, const PublicKey& pk);

struct SecretVectors {
  Vector s;
  Vector e;
};

struct KeyPair {
  KemSecretKey secret_key{};
  PublicKey public_key;
};

// The first 32 bytes of SHAKE-256 of `input`.
[[nodiscard]] Seed shake256(std::span<const uint8_t> input);

// Fills `output` with the first output.size() bytes of SHAKE-256 of `input`.
void shake256_xof(std::span<const uint8_t> input, std::span<uint8_t> output);

// (s, e) in coefficient form: with X the first 4096 bytes of SHAKE-256 of `seed`, s[k] and e[k]
// are `sample_short` of X[512k ..] and X[2048 + 512k ..].
[[nodiscard]] SecretVectors derive_secret_vectors(std::span<const uint8_t, 32> seed);

// The public matrix in evaluation form: with Y the first 9216 bytes of SHAKE-256 of `seed`,
// entry [i][j] is `sample_uniform` of Y[576 * (4i + j) ..].
[[nodiscard]] PublicMatrix derive_public_matrix(std::span<const uint8_t, 32> seed);

// The key pair of 32 bytes of randomness r: public seed = shake256(r ++ [0]), secret seed =
// shake256(r ++ [1]), (s, e) from the secret seed, A from the public seed, and
// ga[i] = sum_j A[i][j] * s^[j] + e^[i] with s^, e^ the transforms of s, e.
[[nodiscard]] KeyPair keygen(std::span<const uint8_t, 32> randomness);

}  // namespace kem
}  // namespace lumera::math::lattice
