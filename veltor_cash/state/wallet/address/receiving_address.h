// ReceivingAddress: what a payer needs to pay a wallet, a generation address or a symmetric
// key, read from bech32m text. Plain values (a generation address is shared, immutable,
// between copies); every function is pure and safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <variant>

#include "lumera/tip5/digest.h"
#include "veltor_cash/application/config/network.h"
#include "veltor_cash/state/wallet/address/generation_address.h"
#include "veltor_cash/state/wallet/address/symmetric_key.h"

namespace veltor_cash::state::wallet::address::receiving_address {

using application::config::network::Network;
using generation_address::GenerationReceivingAddress;
using lumera::tip5::Digest;
using symmetric_key::SymmetricKey;

class ReceivingAddress {
 public:
  // Either kind of address is a receiving address; a generation address moves behind a
  // pointer, as it is 2 KiB.
  ReceivingAddress(GenerationReceivingAddress address)  // NOLINT(runtime/explicit)
      : address_(std::make_shared<const GenerationReceivingAddress>(std::move(address))) {}
  ReceivingAddress(SymmetricKey key) : address_(std::move(key)) {}  // NOLINT(runtime/explicit)

  // The variant index: 0 for a generation address, 1 for a symmetric key.
  [[nodiscard]] uint32_t variant_index() const { return static_cast<uint32_t>(address_.index()); }
  // The address of that kind, or nullptr; valid as long as this ReceivingAddress is.
  [[nodiscard]] const GenerationReceivingAddress* generation() const;
  [[nodiscard]] const SymmetricKey* symmetric() const {
    return std::get_if<SymmetricKey>(&address_);
  }

  // Reads `text` as a generation address for `network` and, when that fails for any reason,
  // as a symmetric key; the error is the symmetric reading's
  // (SymmetricKey::from_bech32m), so a malformed generation address reports "Could not decode
  // bech32m address because of invalid prefix".
  [[nodiscard]] static tl::expected<ReceivingAddress, std::string> from_bech32m(
      std::string_view text, const Network& network);

  // The digest of the standard hash lock that guards UTXOs paid to the address: its after
  // image is a generation address's lock_postimage, or hash_pair(unlock key, zero digest) of
  // a symmetric key. Equals the program digest of the matching key's lock_script_and_witness.
  [[nodiscard]] Digest lock_script_hash() const;

  // Equal kinds with equal contents.
  friend bool operator==(const ReceivingAddress& a, const ReceivingAddress& b);

 private:
  std::variant<std::shared_ptr<const GenerationReceivingAddress>, SymmetricKey> address_;
};

}  // namespace veltor_cash::state::wallet::address::receiving_address
