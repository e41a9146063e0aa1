#include "veltor_native/simple_transaction_builder/inputs.h"

#include <fmt/format.h>

#include <utility>

#include "lumera/hex.h"
#include "veltor_cash/state/wallet/address/view_key.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::simple_transaction_builder {

namespace {

using veltor_cash::state::wallet::address::view_key::encode_view_key_binary;
using veltor_cash::state::wallet::address::view_key::ViewKey;

// a + b, or nothing when the sum leaves the signed 128-bit range.
std::optional<NativeCurrencyAmount> checked_add(NativeCurrencyAmount a, NativeCurrencyAmount b) {
  __int128 sum = 0;
  if (__builtin_add_overflow(a.units, b.units, &sum)) return std::nullopt;
  return NativeCurrencyAmount{sum};
}

}  // namespace

StageResult<SpendingData> derive_spending_data(const GenerationSpendingKey& key) {
  const SpendingKey spending_key(key);
  auto view_key = ViewKey::from_spending_key(spending_key);
  if (!view_key) return tl::unexpected(wallet_manager::view_key_derive_error(view_key.error()));
  const bip39::Wiped<std::vector<uint8_t>> view_bytes(encode_view_key_binary(*view_key));
  return SpendingData{spending_key.lock_script_and_witness(),
                      "0x" + lumera::hex_encode(*view_bytes)};
}

StageResult<OutputsWithChange> add_change(const GenerationSpendingKey& key,
                                          std::vector<OutputFormat> outputs,
                                          NativeCurrencyAmount fee,
                                          NativeCurrencyAmount inputs_total) {
  std::optional<NativeCurrencyAmount> total = fee;
  for (const OutputFormat& output : outputs) {
    total = checked_add(*total, output.amount);
    if (!total) return tl::unexpected(Error::generic("Output amounts and fee overflow"));
  }
  if (total->units < 0 || *total > inputs_total) {
    return tl::unexpected(
        Error::generic(fmt::format("Insufficient funds: inputs={}, outputs+fee={}",
                                   inputs_total.to_string(), total->to_string())));
  }
  const NativeCurrencyAmount change{inputs_total.units - total->units};
  if (change.units != 0)
    outputs.push_back(OutputFormat{ReceivingAddress(key.to_address()), change});
  return OutputsWithChange{std::move(outputs), change};
}

}  // namespace veltor_native::simple_transaction_builder
