/*
 * Pins the binary, JSON and field-element forms of Utxo and Coin, along with the currency sum and
 * the type-script list, mostly against values written out in full. Small helpers turn plain
 * integers into digests and field elements, so an expected encoding can be read position by
 * position. The JSON tests pass a text through with_digests, then parsed, then a decoder, and
 * compare the decoded value or the exact error text. The last tests are mostly tables of coins or
 * UTXOs with the result each row must give.
 */
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "lumera/json.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/panic.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"

namespace veltor_cash::protocol::consensus::transaction {
namespace {

using Elements = std::vector<BFieldElement>;
using type_scripts::NativeCurrencyAmount;

// Fills the digest with consecutive values, so each position holds a different one and a swapped
// or reversed element shows up in a comparison.
Digest digest(uint64_t first) {
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(first + i);
  return d;
}

Elements elements(std::initializer_list<uint64_t> values) {
  Elements out;
  for (uint64_t v : values) out.emplace_back(v);
  return out;
}

const Digest kLock = digest(100);  // l0..l4 = 100..104
const Digest kType = digest(200);  // t0..t4 = 200..204

TEST(Utxo, FieldElementEncoding) {
  // The coin takes 1 length + 1 count + 4 state + 5 digest = 11 elements, the coin list 1 count +
  // 1 length + 11 = 13, and the whole UTXO 1 + 13 + 5 = 19. The 5 that opens the coin is the
  // length of the encoded state, its count of 4 included.
  const Utxo one_coin{kLock, {Coin{kType, elements({1, 2, 3, 4})}}};
  EXPECT_EQ(encode_utxo(one_coin), elements({13, 1, 11, 5, 4, 1, 2, 3, 4, 200, 201, 202, 203, 204,
                                             100, 101, 102, 103, 104}));
  // An empty list still encodes its count, so the length in front of it is 1 and not 0. The next
  // check shows the same for an empty coin state.
  EXPECT_EQ(encode_utxo(Utxo{kLock, {}}), elements({1, 0, 100, 101, 102, 103, 104}));
  EXPECT_EQ(lumera::math::encode(Coin{kType, {}}), elements({1, 0, 200, 201, 202, 203, 204}));

  // Two coins, each behind the length of its encoding.
  const Utxo two_coins{kLock, {Coin{kType, elements({7})}, Coin{kLock, {}}}};
  // The first coin is 2, 1, 7 and a digest, 8 elements; the second is 1, 0 and a digest, 7
  // elements. The list is then 1 + (1 + 8) + (1 + 7) = 18, the leading element. Because the second
  // coin's type script is kLock, 100..104 appears twice at the end: once for the coin, once for
  // the UTXO itself.
  EXPECT_EQ(encode_utxo(two_coins),
            elements({18, 2, 8,   2,   1,   7,   200, 201, 202, 203, 204, 7,
                      1,  0, 100, 101, 102, 103, 104, 100, 101, 102, 103, 104}));
  EXPECT_EQ(encode_utxo_list({one_coin, Utxo{kLock, {}}}), [&] {
    // Only the framing is new here, so the first UTXO's body is taken from encode_utxo, checked
    // above. The count is 2, then 19 precedes the UTXO with one coin and 7 the one without.
    Elements e = elements({2, 19});
    const Elements a = encode_utxo(one_coin);
    e.insert(e.end(), a.begin(), a.end());
    const Elements b = elements({7, 1, 0, 100, 101, 102, 103, 104});
    e.insert(e.end(), b.begin(), b.end());
    return e;
  }());
  EXPECT_EQ(encode_utxo_list({}), elements({0}));
  // Digests have a fixed size, so unlike UTXOs they carry no length in front: 1 + 2 * 5 = 11
  // elements.
  EXPECT_EQ(encode_digest_list({kType, kLock}),
            elements({2, 200, 201, 202, 203, 204, 100, 101, 102, 103, 104}));

  // The coin order is part of the identity.
  const Utxo swapped{kLock, {two_coins.coins[1], two_coins.coins[0]}};
  // Both UTXOs hold the same two coins under the same lock, so only the order can make the hashes
  // differ.
  EXPECT_NE(two_coins.hash(), swapped.hash());
}

TEST(Utxo, BinaryForm) {
  const NativeCurrencyAmount amount = NativeCurrencyAmount::coins(1);
  const Utxo one_coin{kLock, {Coin{kType, lumera::math::encode(amount)}}};
  const std::vector<uint8_t> bytes = serialize_utxo_binary(one_coin);
  // 40 + 8 for the lock and the coin count, 40 + 8 for the type script and the state count, and 4
  // * 8 for the state give 128.
  ASSERT_EQ(bytes.size(), 128u);

  std::vector<uint8_t> expected;
  const auto put_u64 = [&](uint64_t v) {
    // Least significant byte first: 100 becomes the byte 100 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint64_t i = 0; i < 5; ++i) put_u64(100 + i);
  put_u64(1);
  for (uint64_t i = 0; i < 5; ++i) put_u64(200 + i);
  put_u64(4);
  // Each limb is below 2^32 but still takes eight bytes, because the form writes every state
  // element as a u64.
  for (uint64_t limb : {0ull, 433305513ull, 2092069697ull, 50ull}) put_u64(limb);
  EXPECT_EQ(bytes, expected);

  const std::vector<uint8_t> empty = serialize_utxo_binary(Utxo{kLock, {}});
  // Has to end the test on a mismatch: the slices below start or stop at offset 40, which a
  // shorter vector would not reach.
  ASSERT_EQ(empty.size(), 48u);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + 40),
            std::vector<uint8_t>(expected.begin(), expected.begin() + 40));
  EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 40, empty.end()), std::vector<uint8_t>(8, 0));
}

lumera::Json parsed(const std::string& text) {
  auto value = lumera::parse_json(text);
  // A text that does not parse is a mistake in the test itself. The failure is recorded without
  // stopping, and the caller goes on with a default Json value.
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error();
  return value.value_or(lumera::Json());
}

// Texts with L and T standing for the digests' JSON strings.
std::string with_digests(std::string text) {
  const std::string lock = '"' + kLock.to_hex() + '"';
  const std::string type = '"' + kType.to_hex() + '"';
  std::string out;
  // Replaces each capital L and T wherever it stands, so the keys and other strings in the texts
  // must not contain these letters. The quotes come with the digest, which is why the texts write
  // L and T bare.
  for (char c : text) {
    if (c == 'L') {
      out += lock;
    } else if (c == 'T') {
      out += type;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(Utxo, JsonForms) {
  const Utxo expected{kLock, {Coin{kType, elements({0, 1, 4294967295, 4294967294})}}};
  // p reads as 0, p + 1 as 1, 2^64 - 1 as 2^32 - 2.
  const char* kTexts[] = {
      R"({"lock_script_hash": L, "coins": [{"type_script_hash": T,
          "state": [18446744069414584321, 18446744069414584322, 4294967295,
                    18446744073709551615]}]})",
      R"({"coins": [[T, [0, 1, 4294967295, 18446744073709551615]]], "extra": [1], "lock_script_hash": L})",
      R"([L, [{"state": [0, 1, 4294967295, 18446744073709551615], "type_script_hash": T, "x": {}}]])",
  };
  // The three texts cover the object and array forms in both nestings: objects throughout, an
  // object with array coins, and an array with object coins. They also place fields out of order
  // and add unknown keys, which must be skipped without changing the result.
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const auto utxo = decode_utxo_json(parsed(with_digests(text)));
    ASSERT_TRUE(utxo.has_value()) << utxo.error();
    EXPECT_EQ(*utxo, expected);
  }
  // Without coins, in both forms and with an unknown key.
  for (const char* text : {R"({"lock_script_hash": L, "coins": [], "note": "x"})", "[L, []]"}) {
    SCOPED_TRACE(text);
    const auto utxo = decode_utxo_json(parsed(with_digests(text)));
    ASSERT_TRUE(utxo.has_value()) << utxo.error();
    EXPECT_EQ(*utxo, (Utxo{kLock, {}}));
  }
  // The list reader works without a surrounding UTXO. It must keep the order and accept an empty
  // state.
  const auto coins = decode_coin_list_json(parsed(with_digests("[[T, []], [T, [5]]]")));
  ASSERT_TRUE(coins.has_value()) << coins.error();
  EXPECT_EQ(*coins, (std::vector<Coin>{{kType, {}}, {kType, elements({5})}}));
}

TEST(Utxo, JsonErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each row is a text and the complete message expected for it. An error inside a coin comes out
  // with no path or prefix, so a null coin names struct Coin even though a UTXO is being read. The
  // integer 2^64 no longer fits a u64 and is reported as a floating point number, whereas 2^64 - 1
  // is accepted in JsonForms.
  const Case kCases[] = {
      // The record itself.
      {"null", "invalid type: null, expected struct Utxo"},
      {"[]", "invalid length 0, expected struct Utxo with 2 elements"},
      {"[L]", "invalid length 1, expected struct Utxo with 2 elements"},
      {"[L, [], 1]", "invalid length 3, expected fewer elements in array"},
      {R"({"coins": []})", "missing field `lock_script_hash`"},
      {R"({"lock_script_hash": L})", "missing field `coins`"},
      {R"({"lock_script_hash": L, "coins": [], "coins": []})", "duplicate field `coins`"},
      {R"({"lock_script_hash": L, "lock_script_hash": L, "coins": []})",
       "duplicate field `lock_script_hash`"},
      // Its fields.
      {R"({"lock_script_hash": 5, "coins": []})", "invalid type: integer `5`, expected a string"},
      {R"({"lock_script_hash": "00", "coins": []})", "digest error"},
      {R"({"lock_script_hash": "zz", "coins": []})", "hex decoding error"},
      {R"({"lock_script_hash": L, "coins": {}})", "invalid type: map, expected a sequence"},
      {R"({"lock_script_hash": L, "coins": [null]})", "invalid type: null, expected struct Coin"},
      // A coin.
      {"[L, [[T]]]", "invalid length 1, expected struct Coin with 2 elements"},
      {"[L, [[T, [], []]]]", "invalid length 3, expected fewer elements in array"},
      {R"([L, [{"state": []}]])", "missing field `type_script_hash`"},
      {R"([L, [{"type_script_hash": T}]])", "missing field `state`"},
      {R"([L, [{"type_script_hash": T, "state": [], "state": [1]}]])", "duplicate field `state`"},
      {R"([L, [{"type_script_hash": T, "state": 1}]])",
       "invalid type: integer `1`, expected a sequence"},
      {"[L, [[T, [-1]]]]", "invalid value: integer `-1`, expected u64"},
      {"[L, [[T, [1.5]]]]", "invalid type: floating point `1.5`, expected u64"},
      {"[L, [[T, [18446744073709551616]]]]",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"([L, [[T, ["1"]]]])", R"(invalid type: string "1", expected u64)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto utxo = decode_utxo_json(parsed(with_digests(c.text)));
    // Fatal, because error() below may only be read when decoding failed.
    ASSERT_FALSE(utxo.has_value());
    EXPECT_EQ(utxo.error(), c.error);
  }
  // These stand outside the table: the first message contains the digest's hex text, which is not
  // a literal, and the others call the coin reader directly.
  EXPECT_EQ(decode_utxo_json(parsed(with_digests("L"))).error(),
            "invalid type: string \"" + kLock.to_hex() + "\", expected struct Utxo");
  EXPECT_EQ(decode_coin_json(parsed("[]")).error(),
            "invalid length 0, expected struct Coin with 2 elements");
  EXPECT_EQ(decode_coin_json(parsed("true")).error(),
            "invalid type: boolean `true`, expected struct Coin");
}

// Coins whose type script is NativeCurrency, with the amount's encoding as state.
Coin native(NativeCurrencyAmount amount) {
  return {type_scripts::native_currency::NativeCurrency::hash(), lumera::math::encode(amount)};
}

TEST(Utxo, NativeCurrencyAmountOfCoins) {
  const Digest& nc = type_scripts::native_currency::NativeCurrency::hash();
  const NativeCurrencyAmount three = NativeCurrencyAmount::coins(3);
  // The malformed states hold a 1 or a 2^32 in their first element, so reading them leniently
  // would shift the total and fail the row. The last row shows that the sum is not capped:
  // kMaxUnits plus 1 comes back as kMaxUnits + 1.
  const struct {
    const char* name;
    std::vector<Coin> coins;
    NativeCurrencyAmount expected;
  } kCases[] = {
      {"no coins", {}, {}},
      {"3 and 4 coins",
       {native(three), native(NativeCurrencyAmount::coins(4))},
       NativeCurrencyAmount::coins(7)},
      {"a five-element state adds nothing",
       {native(three), native(NativeCurrencyAmount::coins(4)), Coin{nc, elements({1, 0, 0, 0, 0})}},
       NativeCurrencyAmount::coins(7)},
      {"three elements add nothing", {Coin{nc, elements({1, 0, 0})}, native(three)}, three},
      {"a limb of 2^32 adds nothing",
       {Coin{nc, elements({1ull << 32, 0, 0, 0})}, native(three)},
       three},
      {"other type scripts add nothing",
       {Coin{kType, lumera::math::encode(three)},
        Coin{type_scripts::time_lock::TimeLock::hash(), lumera::math::encode(three)}},
       {}},
      {"negative amounts subtract",
       {native(three), native(NativeCurrencyAmount::coins(-5))},
       NativeCurrencyAmount::coins(-2)},
      {"the largest amount and more than it is read as it stands",
       {native({NativeCurrencyAmount::kMaxUnits}), native({1})},
       {NativeCurrencyAmount::kMaxUnits + 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utxo::get_native_currency_amount(c.coins), c.expected);
  }
}

TEST(Utxo, NativeCurrencyAmountOverflowIsRefused) {
  // Two states of 2^127 - 1 units: the sum leaves the signed 128-bit range.
  const __int128 max = static_cast<__int128>((~static_cast<unsigned __int128>(0)) >> 1);
  // 2^127 - 1 plus 1 is 2^127, one more than the type can hold.
  const std::vector<Coin> coins{native({max}), native({1})};
  EXPECT_THAT([&] { (void)Utxo::get_native_currency_amount(coins); },
              ::testing::ThrowsMessage<lumera::Panic>(
                  ::testing::StrEq("native currency amount overflows 128 bits")));
  // The lower end: -max - 1 is -2^127, the smallest value, and one unit less leaves the range.
  const std::vector<Coin> down{native({-max - 1}), native({-1})};
  EXPECT_THROW((void)Utxo::get_native_currency_amount(down), lumera::Panic);
  // Both extremes together are fine, since (2^127 - 1) - 2^127 = -1 stays in range.
  const std::vector<Coin> fits{native({max}), native({-max - 1})};
  EXPECT_EQ(Utxo::get_native_currency_amount(fits), NativeCurrencyAmount{-1});
}

TEST(Utxo, TypeScriptHashes) {
  const Digest& nc = type_scripts::native_currency::NativeCurrency::hash();
  const Digest& tl = type_scripts::time_lock::TimeLock::hash();
  const Coin nc_coin = native(NativeCurrencyAmount::coins(1));
  const Coin tl_coin{tl, elements({5})};
  // The native currency digest leads in each expected list, even with no UTXOs or when no coin
  // uses it. In the last row the coins come as kType, time lock, native currency, kType: the
  // native currency stays in front although it appears third, and the second kType adds nothing.
  const struct {
    const char* name;
    std::vector<Utxo> utxos;
    std::vector<Digest> expected;
  } kCases[] = {
      {"no UTXOs", {}, {nc}},
      {"native currency only", {Utxo{kLock, {nc_coin}}, Utxo{kType, {nc_coin, nc_coin}}}, {nc}},
      {"a time lock in the second UTXO",
       {Utxo{kLock, {nc_coin}}, Utxo{kLock, {nc_coin, tl_coin}}, Utxo{kLock, {tl_coin}}},
       {nc, tl}},
      {"no native currency at all", {Utxo{kLock, {tl_coin}}}, {nc, tl}},
      {"first appearance decides the order",
       {Utxo{kLock, {Coin{kType, {}}, tl_coin}}, Utxo{kLock, {nc_coin, Coin{kType, {}}}}},
       {nc, kType, tl}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utxo::type_script_hashes(c.utxos), c.expected);
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction
