/*
 * Gives the two kinds of address one interface, for reading text, finding the lock hash and
 * comparing. Which kind is held is decided once, when the value is built, and the methods here
 * branch on it through generation(), whose null result stands for a symmetric key.
 */
#include "veltor_cash/state/wallet/address/receiving_address.h"

#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::address::receiving_address {

// get_if yields a pointer to the shared_ptr, not to the address, hence the second step through
// get().
const GenerationReceivingAddress* ReceivingAddress::generation() const {
  const auto* pointer = std::get_if<std::shared_ptr<const GenerationReceivingAddress>>(&address_);
  return pointer == nullptr ? nullptr : pointer->get();
}

tl::expected<ReceivingAddress, std::string> ReceivingAddress::from_bech32m(std::string_view text,
                                                                           const Network& network) {
  // The error of this first reading is dropped, and the text is then parsed afresh as a symmetric
  // key.
  if (auto address = GenerationReceivingAddress::from_bech32m(text, network)) {
    return ReceivingAddress(*std::move(address));
  }
  return SymmetricKey::from_bech32m(text, network).map([](SymmetricKey key) {
    return ReceivingAddress(key);
  });
}

Digest ReceivingAddress::lock_script_hash() const {
  // A generation address already stores its after image. A symmetric key holds only the secret
  // side, so its after image is computed here from the unlock key.
  const GenerationReceivingAddress* address = generation();
  const Digest after_image =
      address != nullptr ? address->lock_postimage : common::postimage(symmetric()->unlock_key());
  return protocol::consensus::transaction::LockScript::standard_hash_lock_from_after_image(
             after_image)
      .hash();
}

bool operator==(const ReceivingAddress& a, const ReceivingAddress& b) {
  // Comparing the kinds first is what makes the unchecked dereferences of b below valid.
  // Generation addresses are compared by content, so two that were read separately from the same
  // text are equal although their pointers differ.
  if (a.variant_index() != b.variant_index()) return false;
  if (const GenerationReceivingAddress* x = a.generation()) return *x == *b.generation();
  return *a.symmetric() == *b.symmetric();
}

}  // namespace veltor_cash::state::wallet::address::receiving_address
