/*
 * Makes a view key by copying the viewing parts out of a generation spending key, and writes it as
 * compact binary.
 */
#include "veltor_cash/state/wallet/address/view_key.h"

#include "lumera/binary.h"

namespace veltor_cash::state::wallet::address::view_key {

tl::expected<ViewKey, std::string> ViewKey::from_spending_key(const SpendingKey& key) {
  const generation_address::GenerationSpendingKey* generation = key.generation();
  // A null pointer here means the spending key holds no generation key.
  if (generation == nullptr) {
    return tl::unexpected(std::string(
        "Symmetric keys cannot be made view-only. The seed is also the unlock key, so sharing "
        "decryption capability would also share spending capability."));
  }
  return ViewKey{
      .receiver_identifier = generation->receiver_identifier,
      .decryption_key = {generation->decryption_key.begin(), generation->decryption_key.end()},
      .receiver_preimage = generation->receiver_preimage,
  };
}

std::vector<uint8_t> encode_view_key_binary(const ViewKey& key) {
  lumera::BinaryWriter w;
  key.receiver_identifier.encode_binary(w);
  // The length precedes the bytes because the vector's size is not fixed by its type. For 64 bytes
  // the total is 8 + 8 + 64 + 40 = 120.
  w.put_len(key.decryption_key.size());
  w.put_bytes(key.decryption_key);
  lumera::tip5::encode_digest_binary(key.receiver_preimage, w);
  return std::move(w).take();
}

}  // namespace veltor_cash::state::wallet::address::view_key
