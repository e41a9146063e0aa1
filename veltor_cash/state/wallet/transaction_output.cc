/*
 * Builds native-currency outputs and computes their commitments. The address supplies the lock
 * script hash, the receiver digest and the notification target, so all three agree on who is paid.
 * Change takes the same path as a payment, with only the flag fixed.
 */
#include "veltor_cash/state/wallet/transaction_output.h"

#include "lumera/math/b_field_codec.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/state/wallet/address/common.h"

namespace veltor_cash::state::wallet::transaction_output {

using protocol::consensus::transaction::Coin;

namespace {

// A generation address already carries its postimage, while for a symmetric key it is hashed from
// the derived preimage. Whatever is not a generation address is taken as symmetric, so a further
// kind would need its own branch.
Digest receiver_digest_of(const ReceivingAddress& address) {
  if (const auto* generation = address.generation()) return generation->receiver_postimage;
  return address::common::postimage(address.symmetric()->receiver_preimage());
}

}  // namespace

TxOutput TxOutput::onchain_native_currency(NativeCurrencyAmount amount,
                                           const Digest& sender_randomness,
                                           const ReceivingAddress& address, bool is_change) {
  // The coin's type script hash marks it as native currency, and its state is the amount encoded
  // as field elements.
  const Coin coin{protocol::consensus::type_scripts::native_currency::NativeCurrency::hash(),
                  lumera::math::encode(amount)};
  return TxOutput{
      .notification_medium = OnChainNotification{address},
      .utxo = Utxo{address.lock_script_hash(), {coin}},
      .sender_randomness = sender_randomness,
      .receiver_digest = receiver_digest_of(address),
      .is_change = is_change,
  };
}

TxOutput TxOutput::onchain_native_currency_as_change(NativeCurrencyAmount amount,
                                                     const Digest& sender_randomness,
                                                     const ReceivingAddress& address) {
  return onchain_native_currency(amount, sender_randomness, address, true);
}

const ReceivingAddress* TxOutput::onchain_address() const {
  // get_if gives null for the off-chain alternative, where std::get would throw.
  const auto* onchain = std::get_if<OnChainNotification>(&notification_medium);
  return onchain == nullptr ? nullptr : &onchain->address;
}

util_types::mutator_set::AdditionRecord TxOutput::addition_record() const {
  return util_types::mutator_set::UtxoTriple{utxo, sender_randomness, receiver_digest}
      .addition_record();
}

}  // namespace veltor_cash::state::wallet::transaction_output
