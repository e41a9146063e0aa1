// Generation keys and their receiving addresses: a key derived from a seed digest with a
// lattice-KEM key pair, the address that others pay it at, the address's 2,168-byte compact
// binary form and its bech32m text (grammars in address.md). Plain values; every function is
// pure and safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/math/lattice/kem.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/application/config/network.h"

namespace veltor_cash::state::wallet::address::generation_address {

using application::config::network::Network;
using lumera::math::BFieldElement;
using lumera::math::lattice::KemSecretKey;
using lumera::math::lattice::kem::PublicKey;
using lumera::tip5::Digest;

// The stem of the human-readable part of a generation address; the network's letter follows.
inline constexpr std::string_view kAddressStem = "dorab";

struct GenerationReceivingAddress {
  // Bytes of the compact binary form.
  static constexpr std::size_t kBinarySize = 2168;

  // The key's; tags its notifications.
  BFieldElement receiver_identifier;
  // The KEM public key that notifications to the address are encapsulated with.
  PublicKey encryption_key;
  // hash_pair(receiver preimage, zero digest): the receiver digest of UTXOs paid here.
  Digest receiver_postimage;
  // hash_pair(unlock key, zero digest): the after image of the address's standard hash lock.
  Digest lock_postimage;

  friend bool operator==(const GenerationReceivingAddress&,
                         const GenerationReceivingAddress&) = default;

  // "GenerationReceivingAddress { receiver_identifier: .., encryption_key: .., receiver_postimage:
  // .., lock_postimage: .. }" with the fields' own debug texts.
  [[nodiscard]] std::string debug_string() const;

  // Compact binary form, 2,168 bytes (little-endian): receiver_identifier (8), the key's seed
  // (32 raw bytes), its ga (4 ring elements x 64 coefficients x 8), receiver_postimage (40),
  // lock_postimage (40). Every 8-byte word read is taken modulo p; the reader fails with
  // "io error: unexpected end of file" on a short input and leaves later bytes unread.
  void encode_binary(lumera::BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<GenerationReceivingAddress, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);

  // The address text for `network`: bech32m of the binary form under the human-readable part
  // "dorab" + the network's letter, in lower case (3,482 characters).
  [[nodiscard]] std::string to_bech32m(const Network& network) const;

  // Reads address text for `network`. Errors: the bech32 codec's texts; "Can only decode
  // bech32m addresses." for a bech32 checksum; "Could not decode bech32m address because of
  // invalid prefix" unless the human-readable part begins with "dorab" + the network's letter
  // (longer parts pass); "Could not decode bech32m address because of error: " + the binary
  // reader's text for a short payload. Bytes after the 2,168th are ignored.
  [[nodiscard]] static tl::expected<GenerationReceivingAddress, std::string> from_bech32m(
      std::string_view text, const Network& network);
};

struct GenerationSpendingKey {
  Digest seed;
  // The 64-byte KEM secret key: secret seed, then public seed.
  KemSecretKey decryption_key{};
  BFieldElement receiver_identifier;
  Digest receiver_preimage;
  Digest unlock_key;

  friend bool operator==(const GenerationSpendingKey&, const GenerationSpendingKey&) = default;

  // Derives every field from `seed`: receiver preimage, unlock key and receiver identifier in
  // the domains 0, 1 and 2, and the KEM key pair of SHAKE-256 of the seed's 40 bytes. Then
  // checks that the key's address survives its main-network text; a failure is a broken
  // invariant and throws Panic "encoding/decoding from bech32m must succeed. Receiving address
  // was: " + the address's debug text.
  [[nodiscard]] static GenerationSpendingKey derive_from_seed(const Digest& seed);

  // The key's receiving address. Runs the KEM key generation again for the public key.
  [[nodiscard]] GenerationReceivingAddress to_address() const;
};

namespace internal {

// The self-check of derive_from_seed: throws Panic unless `text` reads back as `address` on
// the main network.
void check_address_text(const GenerationReceivingAddress& address, std::string_view text);

}  // namespace internal
}  // namespace veltor_cash::state::wallet::address::generation_address
