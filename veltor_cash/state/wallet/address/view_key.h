// ViewKey: the view-only key of a generation spending key, which recognises and decrypts the
// wallet's notifications but cannot spend, with its compact binary form (grammar in
// address.md). Plain values; every function is pure and safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"

namespace veltor_cash::state::wallet::address::view_key {

using addressable_key::SpendingKey;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;

struct ViewKey {
  // Bytes of the compact binary form of every view key made from a spending key.
  static constexpr std::size_t kBinarySize = 120;

  BFieldElement receiver_identifier;
  // The generation key's 64 KEM secret-key bytes, in order.
  std::vector<uint8_t> decryption_key;
  Digest receiver_preimage;

  friend bool operator==(const ViewKey&, const ViewKey&) = default;

  // The view key of a generation key. A symmetric key is refused with "Symmetric keys cannot
  // be made view-only. The seed is also the unlock key, so sharing decryption capability
  // would also share spending capability."
  [[nodiscard]] static tl::expected<ViewKey, std::string> from_spending_key(const SpendingKey& key);
};

// Compact binary form: receiver_identifier (u64), decryption_key (u64 length, then the
// bytes), receiver_preimage (five u64); all little-endian. 120 bytes for a 64-byte key.
[[nodiscard]] std::vector<uint8_t> encode_view_key_binary(const ViewKey& key);

}  // namespace veltor_cash::state::wallet::address::view_key
