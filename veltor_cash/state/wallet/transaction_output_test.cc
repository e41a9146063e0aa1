/*
 * Checks that outputs are locked and committed in the way the receiving key expects. Expected
 * values are worked out by a second route, from the spending key or directly with Tip5, rather
 * than read back from the output. One test covers change to a generation address, one a payment to
 * a symmetric key, and one the notification medium.
 */
#include "veltor_cash/state/wallet/transaction_output.h"

#include <gtest/gtest.h>

#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"

namespace veltor_cash::state::wallet::transaction_output {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Tip5;
using protocol::consensus::transaction::Coin;

// Gives consecutive elements, so digest(10) holds 10, 11, 12, 13, 14. Bases at least five apart
// share no element.
Digest digest(uint64_t base) {
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

Coin native_coin(NativeCurrencyAmount amount) {
  return {protocol::consensus::type_scripts::native_currency::NativeCurrency::hash(),
          lumera::math::encode(amount)};
}

TEST(TxOutput, ChangeToTheWalletsOwnGenerationAddress) {
  const auto key = address::testing_keys::generation_key(1);
  const address::generation_address::GenerationReceivingAddress own = key.to_address();
  const NativeCurrencyAmount amount = NativeCurrencyAmount::coins(2);
  const TxOutput change = TxOutput::onchain_native_currency_as_change(amount, digest(10), own);

  // Locked like every UTXO the wallet owns: by the key's own lock script.
  const address::addressable_key::SpendingKey spending_key(key);
  // The output took its hash from the address, while this one comes from the spending key's
  // program. If they differed, the wallet could not unlock its own change.
  EXPECT_EQ(change.utxo.lock_script_hash, spending_key.lock_script_and_witness().program.hash());
  EXPECT_EQ(change.utxo.coins, std::vector<Coin>{native_coin(amount)});
  EXPECT_EQ(change.receiver_digest, own.receiver_postimage);
  // Ties the public postimage to the private preimage, which the receiver needs in order to arrive
  // at the same digest.
  EXPECT_EQ(change.receiver_digest, Tip5::hash_pair(key.receiver_preimage, Digest{}));
  EXPECT_EQ(change.sender_randomness, digest(10));
  EXPECT_TRUE(change.is_change);
  ASSERT_NE(change.onchain_address(), nullptr);
  EXPECT_EQ(*change.onchain_address(), ReceivingAddress(own));

  // The same construction for a payment differs only in the change flag.
  TxOutput payment = TxOutput::onchain_native_currency(amount, digest(10), own, false);
  EXPECT_FALSE(payment.is_change);
  // With the flag made equal, comparing whole outputs shows that no other field depends on it.
  payment.is_change = true;
  EXPECT_EQ(payment, change);
}

TEST(TxOutput, PaymentToASymmetricKey) {
  const address::symmetric_key::SymmetricKey key{digest(40)};
  const TxOutput output =
      TxOutput::onchain_native_currency(NativeCurrencyAmount::coins(7), digest(20), key, false);
  // Rebuilds the preimage by hand: the hash input is 40, 41, 42, 43, 44 and then 0, the last
  // element being what separates the preimage from the other values derived from the same seed.
  std::vector<BFieldElement> seed_and_domain(key.seed.values.begin(), key.seed.values.end());
  seed_and_domain.emplace_back(0);
  EXPECT_EQ(output.receiver_digest, Tip5::hash_pair(Tip5::hash_varlen(seed_and_domain), Digest{}));
  EXPECT_EQ(output.utxo.lock_script_hash,
            address::addressable_key::SpendingKey(key).lock_script_and_witness().program.hash());
  // The address and the spending key must lead to one lock script hash, as the sender uses the
  // first and the receiver the second.
  EXPECT_EQ(output.utxo.lock_script_hash, ReceivingAddress(key).lock_script_hash());
  EXPECT_EQ(output.utxo.coins, std::vector<Coin>{native_coin(NativeCurrencyAmount::coins(7))});
  // Its commitment is that of the output's UTXO triple.
  EXPECT_EQ(output.addition_record(), util_types::mutator_set::commit(
                                          output.utxo.hash(), digest(20), output.receiver_digest));
}

TEST(TxOutput, OnlyTheOnChainMediumHasAnAddress) {
  TxOutput output =
      TxOutput::onchain_native_currency(NativeCurrencyAmount::coins(1), digest(1),
                                        address::symmetric_key::SymmetricKey{digest(2)}, false);
  EXPECT_EQ(output.notification_medium.index(), 0u);
  // Replaces the medium by hand, because the constructors shown here make on-chain outputs.
  output.notification_medium = OffChainNotification{};
  EXPECT_EQ(output.onchain_address(), nullptr);
}

}  // namespace
}  // namespace veltor_cash::state::wallet::transaction_output
