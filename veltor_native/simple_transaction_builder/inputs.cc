/*
 * Turns a spending key, a node reply and the caller's requests into inputs and outputs that
 * balance. The view key text drives the node call, the parsed reply becomes the wallet list, and
 * selection matches the requests against that list and sums their amounts. That sum feeds the
 * funds check, whose output list and change amount must then go together to the output builder,
 * which recognises change by address and amount. The steps share no state, so the caller carries
 * each result to the next. Ordinary failures return as values; a failed random draw goes to a
 * check instead.
 */
#include "veltor_native/simple_transaction_builder/inputs.h"

#include <fmt/format.h>

#include <openssl/rand.h>

#include <algorithm>

#include <utility>

#include "lumera/hex.h"
#include "lumera/json.h"
#include "lumera/panic.h"
#include "veltor_native/runtime/completion.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::simple_transaction_builder {

namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using veltor_cash::state::wallet::transaction_output::TxOutput;

// a + b, or nothing when the sum leaves the signed 128-bit range.
std::optional<NativeCurrencyAmount> checked_add(NativeCurrencyAmount a, NativeCurrencyAmount b) {
  __int128 sum = 0;
  // The builtin reports overflow through its return value; a plain signed addition that overflows
  // would be undefined behaviour.
  if (__builtin_add_overflow(a.units, b.units, &sum)) return std::nullopt;
  return NativeCurrencyAmount{sum};
}

// Five uniform field elements from OpenSSL's generator (per thread, cryptographically seeded).
Digest draw_sender_randomness() {
  const auto word = [] {
    uint64_t w = 0;
    // Without this check a failed draw could pass on the zero that w starts with, and the sender
    // randomness would be predictable.
    LUMERA_CHECK(RAND_bytes(reinterpret_cast<unsigned char*>(&w), sizeof w) == 1,
                 "the random generator failed");
    return w;
  };
  Digest d;
  for (BFieldElement& e : d.values) e = lumera::math::sample_bfield_element(word);
  return d;
}
}  // namespace

StageResult<SpendingData> derive_spending_data(const GenerationSpendingKey& key) {
  const bip39::Wiped<SpendingKey> spending_key(SpendingKey{key});
  const auto view_bytes = wallet_manager::view_key_binary(*spending_key);
  if (!view_bytes) return tl::unexpected(view_bytes.error());
  return SpendingData{spending_key->lock_script_and_witness(),
                      "0x" + lumera::hex_encode(**view_bytes)};
}

StageResult<std::vector<IncomingUtxo>> read_wallet_utxos(std::string_view reply_text) {
  auto reply = lumera::parse_json(reply_text);
  if (!reply) {
    return tl::unexpected(Error::generic("Failed to parse UTXO response: " + reply.error()));
  }
  // Gives null both for a reply that is no object and for an absent key, so a reply such as [true]
  // ends in the "Unknown error" message below. The pointers refer into `reply` and hold only while
  // it lives.
  const auto member = [&](std::string_view key) -> const lumera::Json* {
    if (!reply->is_object()) return nullptr;
    auto m = lumera::json_member(*reply, key);
    return m ? *m : nullptr;
  };
  const lumera::Json* success = member("success");
  // The type is tested before the value is read, so the string "true" counts as a failed reply.
  if (success == nullptr || !success->is_boolean() || !success->get<bool>()) {
    const lumera::Json* error = member("error");
    return tl::unexpected(Error::generic(
        "Failed to get UTXOs: " +
        (error != nullptr && error->is_string() ? error->get<std::string>() : "Unknown error")));
  }
  const lumera::Json* utxos = member("utxos");
  if (utxos == nullptr || !utxos->is_array()) {
    return tl::unexpected(Error::generic("Missing or invalid utxos field"));
  }
  std::vector<IncomingUtxo> wallet;
  wallet.reserve(utxos->size());
  for (const lumera::Json& element : *utxos) {
    auto utxo = IncomingUtxo::from_json(element);
    if (!utxo) return tl::unexpected(Error::generic("Failed to deserialize UTXO: " + utxo.error()));
    wallet.push_back(std::move(*utxo));
  }
  return wallet;
}

void fetch_wallet_utxos(std::string rpc_url, std::string view_key_hex, int64_t start_block,
                        std::function<void(StageResult<std::vector<IncomingUtxo>>)> then) {
  wallet_manager::WalletManager::get_utxos_from_view_key_call(
      std::move(rpc_url), std::move(view_key_hex), start_block,
      wallet_manager::kDefaultMaxSearchDepth,
      runtime::Completion([then = std::move(then)](runtime::Outcome text) {
        // An error skips the reader and goes straight to `then`. The reader only views the text,
        // but the list it returns owns its UTXOs, so nothing refers to the text afterwards.
        then(text.and_then([](const std::string& t) { return read_wallet_utxos(t); }));
      }));
}

StageResult<SelectedInputs> select_inputs(const std::vector<RequestedInput>& requested,
                                          const std::vector<IncomingUtxo>& wallet) {
  // Computed once for the whole wallet and kept in wallet order, so the position of a match in
  // `records` is also its index in `wallet`.
  std::vector<AdditionRecord> records;
  records.reserve(wallet.size());
  for (const IncomingUtxo& utxo : wallet) records.push_back(utxo.addition_record());
  SelectedInputs selected{{}, NativeCurrencyAmount{0}};
  selected.utxos.reserve(requested.size());
  for (size_t i = 0; i < requested.size(); ++i) {
    const RequestedInput& input = requested[i];
    const auto match = std::find(records.begin(), records.end(), input.addition_record);
    if (match == records.end()) {
      return tl::unexpected(Error::generic(
          fmt::format("UTXO with addition_record {} not found or already spent", input.text)));
    }
    // Compares the decoded records, not the texts, so two spellings of one record are caught.
    // Without this scan a UTXO of 5 coins named twice would add 10 to the total. It runs after the
    // wallet lookup, so a repeated record that the wallet lacks is reported as not found.
    for (size_t k = 0; k < i; ++k) {
      if (requested[k].addition_record == input.addition_record) {
        return tl::unexpected(Error::generic(
            fmt::format("UTXO with addition_record {} is requested more than once", input.text)));
      }
    }
    const IncomingUtxo& utxo = wallet[static_cast<size_t>(match - records.begin())];
    const auto total =
        checked_add(selected.total,
                    veltor_cash::protocol::consensus::transaction::Utxo::get_native_currency_amount(
                        utxo.utxo.coins));
    if (!total) return tl::unexpected(Error::generic("Input amounts overflow"));
    selected.total = *total;
    selected.utxos.push_back(utxo);
  }
  return selected;
}

StageResult<OutputsWithChange> add_change(const GenerationSpendingKey& key,
                                          std::vector<OutputFormat> outputs,
                                          NativeCurrencyAmount fee,
                                          NativeCurrencyAmount inputs_total) {
  // The sum starts at the fee and is checked after each output: a fee of 1 with outputs 3 and 1
  // runs through 1, 4 and 5. Dereferencing it is valid because the loop returns as soon as it
  // becomes empty.
  std::optional<NativeCurrencyAmount> total = fee;
  for (const OutputFormat& output : outputs) {
    total = checked_add(*total, output.amount);
    if (!total) return tl::unexpected(Error::generic("Output amounts and fee overflow"));
  }
  // The sign needs its own test, since a negative total is below any non-negative inputs total.
  // With inputs of 5 and a total of -1 the change would otherwise come out as 6.
  if (total->units < 0 || *total > inputs_total) {
    return tl::unexpected(
        Error::generic(fmt::format("Insufficient funds: inputs={}, outputs+fee={}",
                                   inputs_total.to_string(), total->to_string())));
  }
  // Cannot overflow, because the check above leaves 0 <= total <= inputs total. Inputs of 5
  // against a total of 4 give a change of 1.
  const NativeCurrencyAmount change{inputs_total.units - total->units};
  if (change.units != 0)
    outputs.push_back(OutputFormat{ReceivingAddress(key.to_address()), change});
  return OutputsWithChange{std::move(outputs), change};
}

TxOutputList build_tx_outputs(const std::vector<OutputFormat>& outputs,
                              const GenerationSpendingKey& key, NativeCurrencyAmount change) {
  const auto own = key.to_address();
  TxOutputList list;
  list.reserve(outputs.size());
  for (const OutputFormat& output : outputs) {
    const Digest sender_randomness = draw_sender_randomness();
    // The null test must come first, because the address may be of a kind that has no generation
    // form to compare with.
    const bool is_change = output.address.generation() != nullptr &&
                           *output.address.generation() == own && output.amount == change;
    list.push_back(TxOutput::onchain_native_currency(output.amount, sender_randomness,
                                                     output.address, is_change));
  }
  return list;
}

}  // namespace veltor_native::simple_transaction_builder
