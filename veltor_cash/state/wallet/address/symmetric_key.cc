/*
 * Derives a symmetric key's values from its seed through the shared address helpers, and reads
 * such a key from bech32m text. Reading goes in stages, prefix and payload first, then the digest,
 * and the first failing stage ends it with an error text.
 */
#include "veltor_cash/state/wallet/address/symmetric_key.h"

#include "lumera/binary.h"
#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::address::symmetric_key {

Digest SymmetricKey::receiver_preimage() const { return common::derive_receiver_preimage(seed); }

Digest SymmetricKey::unlock_key() const { return common::derive_unlock_key(seed); }

BFieldElement SymmetricKey::receiver_identifier() const { return common::derive_receiver_id(seed); }

tl::expected<SymmetricKey, std::string> SymmetricKey::from_bech32m(std::string_view text,
                                                                   const Network& network) {
  // The prefix depends on the network argument, so text made for a network with another letter
  // fails the exact match below.
  const std::string hrp =
      std::string(kAddressStem) + application::config::network::address_letter(network);
  auto payload = common::read_address_payload(text, hrp, common::HrpMatch::kExact);
  if (!payload) return tl::unexpected(std::move(payload.error()));
  lumera::BinaryReader r(*payload);
  auto seed = lumera::tip5::decode_digest_binary(r);
  if (!seed) {
    return tl::unexpected("Could not decode bech32m because of error: " + seed.error().message);
  }
  return SymmetricKey{*seed};
}

}  // namespace veltor_cash::state::wallet::address::symmetric_key
