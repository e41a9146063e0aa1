// Test-only fixture: the details of a small, balanced transaction against a mutator set that
// really holds its input. The wallet's generation key spends one UTXO of 10 coins (leaf 1 of
// a two-leaf AOCL, so its membership proof is a one-digest path) and pays 7 coins to a
// symmetric key and 2 coins back to itself as change, with a fee of 1 coin.
#pragma once

#include <optional>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"
#include "veltor_cash/state/transaction/transaction_details.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_cash/state/wallet/incoming_utxo.h"

namespace veltor_cash::state::transaction::testing {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using protocol::consensus::transaction::Coin;
using protocol::consensus::transaction::Utxo;
using protocol::consensus::type_scripts::NativeCurrencyAmount;
using transaction_details::TransactionDetails;

inline Digest fixture_digest(uint64_t base) {
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + 7 * i);
  return d;
}

inline Coin native_currency_coin(NativeCurrencyAmount amount) {
  return {protocol::consensus::type_scripts::native_currency::NativeCurrency::hash(),
          lumera::math::encode(amount)};
}

struct DetailsFixture {
  wallet::address::generation_address::GenerationSpendingKey wallet_key;
  wallet::address::symmetric_key::SymmetricKey payee;
  // The input as the node reports it to the wallet.
  wallet::incoming_utxo::IncomingUtxo input;
  TransactionDetails details;
};

// `input_extra_coins` are added to the input UTXO after its native-currency coin.
inline DetailsFixture details_fixture(std::vector<Coin> input_extra_coins = {}) {
  using util_types::mutator_set::AdditionRecord;
  using wallet::transaction_output::TxOutput;
  DetailsFixture f{
      .wallet_key = wallet::address::testing_keys::generation_key(3),
      .payee = {fixture_digest(900)},
      .input = {},
      .details = {},
  };
  const wallet::address::addressable_key::SpendingKey spending_key(f.wallet_key);
  const wallet::address::receiving_address::ReceivingAddress own_address(f.wallet_key.to_address());

  Utxo input_utxo{own_address.lock_script_hash(),
                  {native_currency_coin(NativeCurrencyAmount::coins(10))}};
  input_utxo.coins.insert(input_utxo.coins.end(), input_extra_coins.begin(),
                          input_extra_coins.end());
  f.input = {input_utxo, fixture_digest(100), f.wallet_key.receiver_preimage, false};

  // The AOCL holds some earlier output at leaf 0 and the input at leaf 1.
  const AdditionRecord earlier{fixture_digest(300)};
  const AdditionRecord input_record = f.input.addition_record();
  util_types::mutator_set::MutatorSetAccumulator accumulator;
  accumulator.aocl = {2,
                      {lumera::tip5::Tip5::hash_pair(earlier.canonical_commitment,
                                                     input_record.canonical_commitment)}};
  accumulator.swbf_active.sbf = {5, 4095, 70000};
  const util_types::mutator_set::MsMembershipProof membership_proof{
      .sender_randomness = f.input.sender_randomness,
      .receiver_preimage = f.input.receiver_preimage,
      .aocl_membership_proof = {{earlier.canonical_commitment}},
      .aocl_leaf_index = 1,
      .target_chunks = {},
  };

  f.details = TransactionDetails{
      .tx_inputs = {{input_utxo, spending_key.lock_script_and_witness(), membership_proof}},
      .tx_outputs = {TxOutput::onchain_native_currency(NativeCurrencyAmount::coins(7),
                                                       fixture_digest(500), f.payee, false),
                     TxOutput::onchain_native_currency_as_change(NativeCurrencyAmount::coins(2),
                                                                 fixture_digest(600), own_address)},
      .fee = NativeCurrencyAmount::coins(1),
      .coinbase = std::nullopt,
      .timestamp = {BFieldElement(1'750'000'000'000)},
      .mutator_set_accumulator = accumulator,
      .announcements = {},
      .network = application::config::network::Network::main(),
  };
  return f;
}

// A time-lock coin released at `release_millis`.
inline Coin time_lock_coin(uint64_t release_millis) {
  return {protocol::consensus::type_scripts::time_lock::TimeLock::hash(),
          {BFieldElement(release_millis)}};
}

}  // namespace veltor_cash::state::transaction::testing
