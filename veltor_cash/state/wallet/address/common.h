// The derivations that every kind of wallet key shares: the three digests of a seed, the
// postimage of a digest and the randomness of a key's lattice-KEM key pair.
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/lattice/kem.h"
#include "lumera/tip5/digest.h"

namespace veltor_cash::state::wallet::address::common {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;

// The domain element that follows a seed's five elements in each derivation.
inline constexpr uint64_t kReceiverPreimageDomain = 0;
inline constexpr uint64_t kUnlockKeyDomain = 1;
inline constexpr uint64_t kReceiverIdentifierDomain = 2;

// hash_varlen(seed0, ..., seed4, domain).
[[nodiscard]] Digest derive_in_domain(const Digest& seed, uint64_t domain);

// hash_varlen(seed ++ [0]).
[[nodiscard]] Digest derive_receiver_preimage(const Digest& seed);
// hash_varlen(seed ++ [1]).
[[nodiscard]] Digest derive_unlock_key(const Digest& seed);
// Element 0 of hash_varlen(seed ++ [2]).
[[nodiscard]] BFieldElement derive_receiver_id(const Digest& seed);

// hash_pair(preimage, zero digest): the receiver postimage of a receiver preimage, the lock
// postimage (the standard hash lock's after image) of an unlock key.
[[nodiscard]] Digest postimage(const Digest& preimage);

// The first 32 bytes of SHAKE-256 of a seed's 40-byte compact binary form (five canonical
// values, u64 little-endian): the randomness of a generation key's KEM key pair, and the AES
// key of notifications to a symmetric key.
[[nodiscard]] lumera::math::lattice::kem::Seed shake256_of_seed(const Digest& seed);

// How an address text's human-readable part must match the expected one.
enum class HrpMatch { kPrefix, kExact };

// The payload bytes of bech32m address text. Errors: the codec's texts, "Can only decode
// bech32m addresses." for a bech32 checksum, "Could not decode bech32m address because of
// invalid prefix" for a human-readable part that does not match `hrp` (case-insensitively),
// and the codec's "invalid padding".
[[nodiscard]] tl::expected<std::vector<uint8_t>, std::string> read_address_payload(
    std::string_view text, std::string_view hrp, HrpMatch match);

}  // namespace veltor_cash::state::wallet::address::common
