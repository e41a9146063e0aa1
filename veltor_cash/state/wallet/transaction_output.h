// TxOutput: an output that a transaction being built will create (the new UTXO, the two
// digests its commitment needs and how its receiver learns of it), with the constructors of
// native-currency payments and change. Plain value; every function is pure and safe on any
// thread.
#pragma once

#include <variant>
#include <vector>

#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/state/wallet/address/receiving_address.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"

namespace veltor_cash::state::wallet::transaction_output {

using address::receiving_address::ReceivingAddress;
using lumera::tip5::Digest;
using protocol::consensus::transaction::Utxo;
using protocol::consensus::type_scripts::NativeCurrencyAmount;

// The receiver learns of the output from an announcement in the transaction, encrypted to
// `address`.
struct OnChainNotification {
  ReceivingAddress address;

  friend bool operator==(const OnChainNotification&, const OnChainNotification&) = default;
};
// The receiver learns of the output some other way; the transaction announces nothing.
struct OffChainNotification {
  friend bool operator==(const OffChainNotification&, const OffChainNotification&) = default;
};
// Variant 0 is the on-chain notification, the only one this wallet makes.
using UtxoNotificationMedium = std::variant<OnChainNotification, OffChainNotification>;

struct TxOutput {
  UtxoNotificationMedium notification_medium;
  Utxo utxo;
  Digest sender_randomness;
  // The receiver's postimage, the third operand of the output's commitment.
  Digest receiver_digest;
  // Set for the change back to the wallet.
  bool is_change = false;

  friend bool operator==(const TxOutput&, const TxOutput&) = default;

  // A payment of `amount` to `address`, announced on chain: one native-currency coin under
  // the address's lock script hash; the receiver digest is a generation address's receiver
  // postimage, or hash_pair(receiver preimage, zero digest) of a symmetric key. The amount
  // is not checked.
  [[nodiscard]] static TxOutput onchain_native_currency(NativeCurrencyAmount amount,
                                                        const Digest& sender_randomness,
                                                        const ReceivingAddress& address,
                                                        bool is_change);
  // The same with is_change set.
  [[nodiscard]] static TxOutput onchain_native_currency_as_change(NativeCurrencyAmount amount,
                                                                  const Digest& sender_randomness,
                                                                  const ReceivingAddress& address);

  // The receiving address of an on-chain notification, else nullptr; valid as long as this
  // output is.
  [[nodiscard]] const ReceivingAddress* onchain_address() const;

  // The commitment of (utxo, sender_randomness, receiver_digest).
  [[nodiscard]] util_types::mutator_set::AdditionRecord addition_record() const;
};

// Outputs in creation order.
using TxOutputList = std::vector<TxOutput>;

}  // namespace veltor_cash::state::wallet::transaction_output
