#include "veltor_native/simple_transaction_builder/inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumera/hex.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using veltor_cash::state::wallet::address::addressable_key::encode_spending_key_binary;
namespace testing_keys = veltor_cash::state::wallet::address::testing_keys;

constexpr __int128 kCoin = NativeCurrencyAmount::kUnitsPerCoin;

const GenerationSpendingKey& own_key() {
  static const GenerationSpendingKey kKey = testing_keys::generation_key(1);
  return kKey;
}

TEST(SpendingDataTest, LockScriptAndTheViewKeyTextOfTheKey) {
  const auto data = derive_spending_data(own_key());
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->lock_script_and_witness, SpendingKey(own_key()).lock_script_and_witness());
  // The same text as the wallet manager's view key of the key's hex form.
  const auto expected = wallet_manager::WalletManager::spending_key_to_view_key_hex(
      bip39::Wiped<std::string>("0x" + lumera::hex_encode(encode_spending_key_binary(own_key()))));
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(data->view_key_hex, *expected);
  EXPECT_EQ(data->view_key_hex.size(), 2 + 240u);
}

TEST(ChangeTest, FundsCheckAndTheChangeRequest) {
  const ReceivingAddress own(own_key().to_address());
  const ReceivingAddress other(testing_keys::generation_key(2).to_address());
  struct Case {
    std::string name;
    std::vector<__int128> outputs;
    __int128 fee;
    __int128 inputs;
    StageResult<__int128> change;  // or the message
  };
  const auto err = [](std::string m) { return tl::unexpected(Error::generic(std::move(m))); };
  const __int128 kMax = NativeCurrencyAmount::kMaxUnits;
  const Case kCases[] = {
      {"equal totals", {3 * kCoin, kCoin}, kCoin, 5 * kCoin, 0},
      {"a surplus of one unit", {3 * kCoin}, kCoin, 4 * kCoin + 1, 1},
      {"no inputs, nothing to pay", {0}, 0, 0, 0},
      {"no outputs", {}, kCoin, 3 * kCoin, 2 * kCoin},
      {"no inputs, a fee",
       {},
       kCoin,
       0,
       err("Insufficient funds: inputs=0.00000000, outputs+fee=1.00000000")},
      // The display form has eight decimals: one unit short still shows as 2.
      {"one unit short",
       {kCoin},
       kCoin,
       2 * kCoin - 1,
       err("Insufficient funds: inputs=2.00000000, outputs+fee=2.00000000")},
      {"negative outputs total",
       {},
       -kCoin,
       5 * kCoin,
       err("Insufficient funds: inputs=5.00000000, outputs+fee=-1.00000000")},
      {"two largest amounts overflow",
       {kMax, kMax},
       0,
       kMax,
       err("Output amounts and fee overflow")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<OutputFormat> outputs;
    for (const __int128 amount : c.outputs) outputs.push_back({other, {amount}});
    const auto result =
        add_change(own_key(), outputs, NativeCurrencyAmount{c.fee}, NativeCurrencyAmount{c.inputs});
    if (!c.change) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.change.error().message);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->change.units, *c.change);
    ASSERT_EQ(result->outputs.size(), outputs.size() + (*c.change != 0));
    for (size_t i = 0; i < outputs.size(); ++i) {
      EXPECT_EQ(result->outputs[i].address, other);
      EXPECT_EQ(result->outputs[i].amount, outputs[i].amount);
    }
    if (*c.change != 0) {
      EXPECT_EQ(result->outputs.back().address, own);
      EXPECT_EQ(result->outputs.back().amount.units, *c.change);
    }
  }
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
