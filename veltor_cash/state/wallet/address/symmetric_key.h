// Symmetric keys: one secret seed digest from which the receiver preimage, the unlock key and
// the receiver identifier are derived, and the bech32m text a symmetric key is paid at.
// Plain values; every function is pure and safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/application/config/network.h"

namespace veltor_cash::state::wallet::address::symmetric_key {

using application::config::network::Network;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;

// The stem of the human-readable part of a symmetric-key address; the network's letter
// follows.
inline constexpr std::string_view kAddressStem = "tesik";

struct SymmetricKey {
  Digest seed;

  friend bool operator==(const SymmetricKey&, const SymmetricKey&) = default;

  // hash_varlen(seed ++ [0]).
  [[nodiscard]] Digest receiver_preimage() const;
  // hash_varlen(seed ++ [1]).
  [[nodiscard]] Digest unlock_key() const;
  // Element 0 of hash_varlen(seed ++ [2]).
  [[nodiscard]] BFieldElement receiver_identifier() const;

  // Reads address text for `network`: bech32m whose payload is the seed's 40-byte compact
  // binary form (words taken modulo p, later bytes ignored). Errors: the bech32 codec's
  // texts; "Can only decode bech32m addresses." for a bech32 checksum; "Could not decode
  // bech32m address because of invalid prefix" unless the human-readable part is exactly
  // "tesik" + the network's letter; "Could not decode bech32m because of error: " + the binary
  // reader's text for a short payload.
  [[nodiscard]] static tl::expected<SymmetricKey, std::string> from_bech32m(std::string_view text,
                                                                            const Network& network);
};

}  // namespace veltor_cash::state::wallet::address::symmetric_key
