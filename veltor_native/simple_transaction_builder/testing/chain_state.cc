/*
 * Makes a small, repeatable chain state and renders it as the JSON replies of a node.
 * make_chain_state starts from the UTXO, because the AOCL peak and the membership proof both rest
 * on its addition record. node_results and addition_record_hex only read the finished state, so
 * the replies agree with one another as long as they come from the same ChainState. Digests that
 * would be random on a real chain are hashes of fixed words, so no random source is involved.
 */
#include "veltor_native/simple_transaction_builder/testing/chain_state.h"

#include <vector>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/state/wallet/address/receiving_address.h"

namespace veltor_native::simple_transaction_builder::testing {
namespace {

using lumera::Json;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using lumera::util_types::mmr::MmrAccumulator;
using veltor_cash::protocol::consensus::transaction::Coin;
using veltor_cash::protocol::consensus::transaction::Utxo;
using veltor_cash::util_types::mutator_set::AdditionRecord;

// A digest that stands for something random: the hash of one word.
Digest arbitrary_digest(uint64_t word) {
  const BFieldElement input[] = {BFieldElement(word)};
  return Tip5::hash_varlen(input);
}

// The node's JSON forms, as the readers of IncomingUtxo and MutatorSetAccumulator take them.
Json utxo_json(const Utxo& utxo) {
  Json coins = Json::array();
  for (const Coin& coin : utxo.coins) {
    Json state = Json::array();
    for (const BFieldElement& e : coin.state) state.push_back(e.value());
    coins.push_back({{"type_script_hash", coin.type_script_hash.to_hex()}, {"state", state}});
  }
  return {{"lock_script_hash", utxo.lock_script_hash.to_hex()}, {"coins", coins}};
}

Json mmr_json(const MmrAccumulator& mmr) {
  Json peaks = Json::array();
  for (const Digest& peak : mmr.peaks) peaks.push_back(peak.to_hex());
  return {{"leaf_count", mmr.leaf_count}, {"peaks", peaks}};
}

template <typename T>
std::string binary_hex(const T& value) {
  lumera::BinaryWriter w;
  value.encode_binary(w);
  return "0x" + lumera::hex_encode(w.bytes());
}

}  // namespace

ChainState make_chain_state(
    const veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey& owner,
    veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount amount) {
  namespace type_scripts = veltor_cash::protocol::consensus::type_scripts;
  const veltor_cash::state::wallet::address::receiving_address::ReceivingAddress address(
      owner.to_address());
  ChainState state;
  // The digest of word 1 is the sender randomness. The receiver preimage and the lock script hash
  // come from the same owner, which must stay so for that key to spend the UTXO. The last value,
  // false, is is_guesser_fee.
  state.utxo = {Utxo{address.lock_script_hash(),
                     {Coin{type_scripts::native_currency::NativeCurrency::hash(),
                           lumera::math::encode(amount)}}},
                arbitrary_digest(1), owner.receiver_preimage, false};
  const AdditionRecord earlier{arbitrary_digest(2)};
  const AdditionRecord input = state.utxo.addition_record();
  // Two leaves form one complete tree, so there is a single peak, the hash of the pair. The order
  // counts: leaf 0 on the left, the UTXO's commitment on the right.
  state.accumulator.aocl = {
      2, {Tip5::hash_pair(earlier.canonical_commitment, input.canonical_commitment)}};
  // The path of leaf 1 is its sibling, leaf 0; hashed on the left of the UTXO's commitment it
  // gives the peak above. Changing the leaf order or count means changing peak, path and index
  // together. No target chunks are needed while the inactive part of the Bloom filter is empty.
  state.membership_proof = {
      .sender_randomness = state.utxo.sender_randomness,
      .receiver_preimage = state.utxo.receiver_preimage,
      .aocl_membership_proof = {{earlier.canonical_commitment}},
      .aocl_leaf_index = 1,
      .target_chunks = {},
  };
  return state;
}

Json node_results(const ChainState& state, std::string_view network_name) {
  const Json zero = "0";
  Json utxo = {{"utxo", utxo_json(state.utxo.utxo)},
               {"sender_randomness", state.utxo.sender_randomness.to_hex()},
               {"receiver_preimage", state.utxo.receiver_preimage.to_hex()},
               {"is_guesser_fee", state.utxo.is_guesser_fee}};
  const auto& set = state.accumulator;
  // An explicit array, so that a filter without set positions is written as [] and not as null.
  Json sbf = Json::array();
  for (const uint32_t position : set.swbf_active.sbf) sbf.push_back(position);
  return {
      {"node_getState",
       {{"state",
         {{"height", state.accumulator.aocl.leaf_count},
          {"tipHash", arbitrary_digest(3).to_hex()},
          {"network", std::string(network_name)},
          {"walletBalance", {zero, zero, zero, zero}}}}}},
      {"wallet_getUtxosFromViewKey", {{"utxos", Json::array({utxo})}}},
      {"archival_generateUtxoWithProof", {{"msmpHex", binary_hex(state.membership_proof)}}},
      {"archival_getArchivalMutatorSet",
       {{"archivalMutatorSet",
         {{"aocl", mmr_json(set.aocl)},
          {"swbf_inactive", mmr_json(set.swbf_inactive)},
          {"swbf_active", {{"sbf", sbf}}}}}}},
  };
}

std::string addition_record_hex(const ChainState& state) {
  return binary_hex(state.utxo.addition_record());
}

}  // namespace veltor_native::simple_transaction_builder::testing
