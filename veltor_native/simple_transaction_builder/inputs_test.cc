/*
 * Checks the wallet side of a build with fixed keys, made-up UTXOs and literal reply texts. The
 * case tables store the expected value or the expected error in one result type, and the loops
 * branch on which of the two it holds. Errors are compared by their full message, so any rewording
 * in the code under test must be repeated here. Key 1 plays the wallet's owner and key 2 a
 * stranger throughout, which lets the address alone tell change from payment.
 */
#include "veltor_native/simple_transaction_builder/inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lumera/hex.h"
#include "lumera/math/b_field_codec.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using veltor_cash::state::wallet::address::addressable_key::encode_spending_key_binary;
namespace testing_keys = veltor_cash::state::wallet::address::testing_keys;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using veltor_cash::state::wallet::transaction_output::TxOutput;

constexpr __int128 kCoin = NativeCurrencyAmount::kUnitsPerCoin;

// Built on first use and then shared, so every test compares against the same key.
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
  // "0x" and 240 hex digits, which is a binary form of 120 bytes at two digits per byte.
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
  // In the first row 3 + 1 coins and a fee of 1 equal the 5 coins of inputs, so no change is
  // added. In the second 3 + 1 coins leave one unit of 4 coins and one unit, and even that
  // smallest surplus must come back as change. In the last row the sum leaves the 128-bit range
  // before it is compared with the inputs, so the overflow message wins over the one for
  // insufficient funds.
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
    // Every requested output goes to the stranger's address, so an output to the own address can
    // only be the appended change.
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
    // The comparison counts as 0 or 1: the list grows by one entry exactly when change is due.
    ASSERT_EQ(result->outputs.size(), outputs.size() + (*c.change != 0));
    // The caller's outputs must keep their places and amounts, with the change behind them.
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

using veltor_cash::protocol::consensus::transaction::Coin;
using veltor_cash::protocol::consensus::transaction::Utxo;
using veltor_cash::protocol::consensus::type_scripts::native_currency::NativeCurrency;

// Fills the digest with consecutive numbers from `base`, so different bases give different digests
// that are easy to recognise in a failure message.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

// A wallet UTXO holding `units`, told apart by `n`.
IncomingUtxo wallet_utxo(uint64_t n, __int128 units) {
  // The offsets keep the three digests of one UTXO apart for small `n`: with n = 1 they start at
  // 1, 101 and 201.
  return IncomingUtxo{
      Utxo{digest_of(n),
           {Coin{NativeCurrency::hash(), lumera::math::encode(NativeCurrencyAmount{units})}}},
      digest_of(100 + n), digest_of(200 + n), false};
}

// Writes the UTXO in the node's JSON form by hand, so the reader is tested against a text that no
// encoder of the program produced. It covers just the first coin and a false guesser-fee flag,
// which is enough for what wallet_utxo makes.
std::string utxo_json(const IncomingUtxo& u) {
  std::string state;
  for (const BFieldElement& e : u.utxo.coins[0].state) {
    // The text is empty only before the first number, so commas land between numbers and never at
    // the front.
    if (!state.empty()) state += ',';
    state += std::to_string(e.value());
  }
  // Doubled braces are the format library's escape for single ones; each plain {} takes one
  // argument in order.
  return fmt::format(
      R"({{"utxo":{{"lock_script_hash":"{}","coins":[{{"type_script_hash":"{}","state":[{}]}}]}},)"
      R"("sender_randomness":"{}","receiver_preimage":"{}","is_guesser_fee":false}})",
      u.utxo.lock_script_hash.to_hex(), u.utxo.coins[0].type_script_hash.to_hex(), state,
      u.sender_randomness.to_hex(), u.receiver_preimage.to_hex());
}

TEST(WalletUtxosTest, RepliesAndTheirMessages) {
  const IncomingUtxo a = wallet_utxo(1, 5 * kCoin);
  const IncomingUtxo b = wallet_utxo(2, 7);
  struct Case {
    std::string reply;
    StageResult<std::vector<IncomingUtxo>> utxos;
  };
  const auto err = [](std::string m) { return tl::unexpected(Error::generic(std::move(m))); };
  // The rows follow the order of the reader's checks. A null or absent list fails only once
  // "success" has passed, and an error that is an object, not a string, falls back to "Unknown
  // error". In the last row the first element is good, yet the whole reply is refused because of
  // the second.
  const Case kCases[] = {
      {R"({"success":true,"utxos":[)" + utxo_json(a) + "," + utxo_json(b) + "]}",
       std::vector<IncomingUtxo>{a, b}},
      {R"({"success":true,"utxos":[]})", std::vector<IncomingUtxo>{}},
      {R"({"success":true,"utxos":null})", err("Missing or invalid utxos field")},
      {R"({"success":true})", err("Missing or invalid utxos field")},
      {R"({"success":false,"error":"node busy"})", err("Failed to get UTXOs: node busy")},
      {R"({"success":false,"error":{"code":1,"message":"m"}})",
       err("Failed to get UTXOs: Unknown error")},
      {R"({"success":"true","utxos":[]})", err("Failed to get UTXOs: Unknown error")},
      {R"({"error":null})", err("Failed to get UTXOs: Unknown error")},
      {R"([true])", err("Failed to get UTXOs: Unknown error")},
      {"nope", err("Failed to parse UTXO response: parse error at line 1, column 2: syntax error "
                   "while parsing value - invalid literal; last read: 'no'")},
      {R"({"success":true,"utxos":[)" + utxo_json(a) + R"(,{"utxo":1}]})",
       err("Failed to deserialize UTXO: invalid type: integer `1`, expected struct Utxo")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    const auto utxos = read_wallet_utxos(c.reply);
    if (c.utxos) {
      ASSERT_TRUE(utxos.has_value()) << utxos.error().message;
      EXPECT_EQ(*utxos, *c.utxos);
    } else {
      ASSERT_FALSE(utxos.has_value());
      EXPECT_EQ(utxos.error().message, c.utxos.error().message);
    }
  }
}

// The prefix is added after the upper-casing, so it stays "0x" in both spellings and only the
// digits differ.
std::string hex_of_record(const IncomingUtxo& u, bool upper) {
  lumera::BinaryWriter w;
  u.addition_record().encode_binary(w);
  std::string hex = lumera::hex_encode(w.bytes());
  if (upper) std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
  return "0x" + hex;
}

TEST(SelectInputsTest, MatchesByAdditionRecord) {
  const IncomingUtxo a = wallet_utxo(1, 5 * kCoin);
  const IncomingUtxo b = wallet_utxo(2, 7);
  IncomingUtxo a_again = a;
  a_again.is_guesser_fee = true;  // same record, listed second
  const std::vector<IncomingUtxo> wallet = {a, b, a_again};
  // The text and the record come from the same UTXO, so `upper` changes what an error message
  // quotes but not what is matched.
  const auto input = [](const IncomingUtxo& u, bool upper = false) {
    return RequestedInput{hex_of_record(u, upper), u.addition_record()};
  };
  // Requested as b, a while the wallet lists a, b, so the result shows that the order of the
  // requests counts.
  const auto selected = select_inputs({input(b), input(a, true)}, wallet);
  ASSERT_TRUE(selected.has_value()) << selected.error().message;
  EXPECT_EQ(selected->utxos, (std::vector<IncomingUtxo>{b, a}));  // the first of equal records
  EXPECT_EQ(selected->total.units, 5 * kCoin + 7);
  EXPECT_EQ(select_inputs({}, wallet)->total.units, 0);

  // A UTXO that the wallet does not hold. The request before it is found, but one miss fails the
  // whole selection, and the message quotes the upper-case text as given.
  const IncomingUtxo missing = wallet_utxo(9, 1);
  EXPECT_EQ(
      select_inputs({input(a), input(missing, true)}, wallet).error().message,
      "UTXO with addition_record " + hex_of_record(missing, true) + " not found or already spent");
  EXPECT_EQ(select_inputs({input(b)}, {}).error().message,
            "UTXO with addition_record " + hex_of_record(b, false) + " not found or already spent");
  // The same record twice, in two spellings: refused at the second, wherever the first was.
  const struct {
    const char* order;
    std::vector<RequestedInput> requested;
  } kRepeats[] = {
      {"a a", {input(a), input(a, true)}},
      {"b a a", {input(b), input(a), input(a, true)}},
      {"a b a", {input(a), input(b), input(a, true)}},
  };
  // The row "a b a" shows that the search for repeats looks at all earlier requests, not only at
  // the one just before.
  for (const auto& [order, requested] : kRepeats) {
    SCOPED_TRACE(order);
    const auto repeated = select_inputs(requested, wallet);
    // A selection that wrongly succeeds is shown as "selected", since reading the error of a
    // result that holds a value is not allowed. The expected text is the upper-case one because
    // the message quotes the later request.
    EXPECT_EQ(
        repeated.has_value() ? "selected" : repeated.error().message,
        "UTXO with addition_record " + hex_of_record(a, true) + " is requested more than once");
  }
  // Two UTXOs of the largest amount each overflow no sum: coins far beyond it do.
  const __int128 huge = (__int128{1} << 126);
  // 2^126 + 2^126 is 2^127, one more than the largest signed 128-bit value. The first input still
  // fits, so the failure comes at the second.
  const std::vector<IncomingUtxo> rich = {wallet_utxo(3, huge), wallet_utxo(4, huge)};
  EXPECT_EQ(select_inputs({input(rich[0]), input(rich[1])}, rich).error().message,
            "Input amounts overflow");
}

TEST(TxOutputsTest, OneOutputPerRequestWithFreshRandomness) {
  const ReceivingAddress own(own_key().to_address());
  const ReceivingAddress other(testing_keys::generation_key(2).to_address());
  const NativeCurrencyAmount change{1};
  // The second request goes to the own address but for 2 units, not the change of 1, so it must
  // not be marked; only the third matches in both address and amount.
  const std::vector<OutputFormat> requests = {
      {other, {3 * kCoin}}, {own, {2}}, {own, change}};  // the last one is the change
  const TxOutputList outputs = build_tx_outputs(requests, own_key(), change);
  ASSERT_EQ(outputs.size(), 3u);
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(i);
    // The randomness cannot be predicted, so it is taken from the output under test; the
    // comparison then covers everything else, including the change mark for index 2 alone.
    const TxOutput expected = TxOutput::onchain_native_currency(
        requests[i].amount, outputs[i].sender_randomness, requests[i].address, i == 2);
    EXPECT_EQ(outputs[i], expected);
  }
  // Draws must differ between the outputs of one call and also between two calls with equal
  // requests.
  EXPECT_NE(outputs[0].sender_randomness, outputs[1].sender_randomness);
  EXPECT_NE(build_tx_outputs(requests, own_key(), change)[0].sender_randomness,
            outputs[0].sender_randomness);
  // Without surplus, a zero output to the key's own address is built as change too.
  const TxOutputList zero = build_tx_outputs({{own, {0}}}, own_key(), NativeCurrencyAmount{0});
  EXPECT_TRUE(zero[0].is_change);
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
