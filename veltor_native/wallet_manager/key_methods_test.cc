/*
 * Runs WalletManager's key calls from a seed phrase to key texts, and from a spending key text to
 * its view key and its lock script with witness. Several tests derive keys from one fixed phrase
 * and feed the returned spending key into the other calls, so that one call's result checks
 * another's. Bad input shows in two shapes: generate_keys_from_seed and
 * create_lock_script_and_witness return an error object as ordinary text, while
 * spending_key_to_view_key_hex returns an Error. The witness is also tried on the VM, where it
 * must open the lock script and an altered one must not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "lumera/tip5/tip5.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/symmetric_key.h"
#include "veltor_cash/state/wallet/address/view_key.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::wallet_manager {
namespace {

using bip39::Wiped;
using error::Error;
using nlohmann::json;
using testing::StartsWith;

Wiped<std::vector<std::string>> words(std::vector<std::string> w) {
  return Wiped<std::vector<std::string>>(std::move(w));
}
Wiped<std::string> text(std::string s) { return Wiped<std::string>(std::move(s)); }

// Eighteen words carry 18 * 11 = 198 bits: 192 of entropy, the 24 bytes that a key seed needs, and
// 6 of checksum. "abandon" is word 0 of the list, so the entropy is all zeros, and "agent" is the
// last word that fits the checksum.
std::vector<std::string> zero_phrase() {
  std::vector<std::string> w(17, "abandon");
  w.push_back("agent");
  return w;
}

// Returns the text of the refusal, not a key. Should a view key come back after all, the EXPECT
// records the failure and the result is an empty string.
std::string ViewKeyOfSymmetricKey() {
  const veltor_cash::state::wallet::address::addressable_key::SpendingKey key(
      veltor_cash::state::wallet::address::symmetric_key::SymmetricKey{lumera::tip5::Digest()});
  const auto view = veltor_cash::state::wallet::address::view_key::ViewKey::from_spending_key(key);
  EXPECT_FALSE(view.has_value());
  return view.has_value() ? std::string() : view.error();
}

json keys_of(std::vector<std::string> phrase) {
  const auto result = WalletManager::generate_keys_from_seed(words(std::move(phrase)));
  EXPECT_TRUE(result.has_value());
  // On an error the parse gets "null", so the caller's comparisons fail in the ordinary way
  // instead of the parse reading a missing value.
  return json::parse(result.value_or("null"));
}

TEST(KeyMethods, KeysFromAPhraseInTheirShapes) {
  const std::string text = *WalletManager::generate_keys_from_seed(words(zero_phrase()));
  const json keys = json::parse(text);
  std::vector<std::string> names;
  // nlohmann::json keeps object keys sorted, so this shows which names are present, not their
  // order in the text.
  for (const auto& [k, v] : keys.items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"receiver_identifier", "spending_key_hex", "success",
                                             "view_key_hex"}));
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(keys["success"], true);
  EXPECT_EQ(keys["receiver_identifier"].get<std::string>().size(), 2u + 16);
  // 44 bytes at two digits each: a 4-byte variant index, which is zero, and the 40 bytes of the
  // seed.
  EXPECT_EQ(keys["spending_key_hex"].get<std::string>().size(), 2u + 88);
  EXPECT_EQ(keys["view_key_hex"].get<std::string>().size(), 2u + 240);
  EXPECT_THAT(keys["spending_key_hex"].get<std::string>(), StartsWith("0x00000000"));
  // The same words however they are split over the list.
  EXPECT_EQ(keys_of({"abandon abandon\tabandon", "  abandon abandon abandon abandon abandon",
                     "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                     "agent  "}),
            keys);
  // Entropy words at or above p are reduced, not refused.
  std::vector<std::string> ones(17, "zoo");
  // "zoo" is the last word of the list, all one bits, so each 8-byte entropy word is the largest
  // u64 value. "when" carries the last entropy bits and the matching checksum.
  ones.push_back("when");
  EXPECT_NE(keys_of(ones), keys);
}

// From a derivation independent of this code: a wrong domain, key index or byte order of the
// key seed changes it.
TEST(KeyMethods, KeySeedOfAPhraseKnownAnswer) {
  const std::vector<std::string> phrase = {
      "audit",  "vapor",  "excuse", "note",     "pledge", "rough", "bundle", "start", "regular",
      "burden", "reveal", "theme",  "bachelor", "bag",    "speed", "print",  "guess", "select"};
  EXPECT_EQ(keys_of(phrase)["spending_key_hex"],
            "0x000000007e08583a62f7d2c7088a714ca0146f5ec63ad2ffdbb4641f3083e60c9893c02df3ab803f26"
            "ade5c8");
}

TEST(KeyMethods, BadPhrasesAreReturnedAsErrorObjects) {
  // A well-formed phrase: 12 * 11 = 132 bits, 128 of entropy and 4 of checksum. It passes the
  // phrase check and is refused only because its 16 bytes are not 24.
  std::vector<std::string> twelve(11, "abandon");
  twelve.push_back("about");
  std::vector<std::string> seventeen(17, "abandon");
  struct Case {
    std::vector<std::string> phrase;
    std::string result;
  };
  const Case kCases[] = {
      {{}, R"({"error":"Invalid seed phrase: invalid word in phrase"})"},
      {seventeen, R"({"error":"Invalid seed phrase: invalid number of words in phrase: 17"})"},
      {twelve, R"({"error":"Invalid seed phrase: could not convert slice to array"})"},
  };
  for (const Case& c : kCases) {
    // The expected Outcome holds a value: a bad phrase is reported inside the text, not as an
    // Error.
    EXPECT_EQ(WalletManager::generate_keys_from_seed(words(c.phrase)), runtime::Outcome(c.result));
  }
}

TEST(KeyMethods, TheSeedAndTheSpendingKeyFormGiveTheSameLockScriptAndViewKey) {
  const json keys = keys_of(zero_phrase());
  const std::string spending = keys["spending_key_hex"];
  // Drops "0x" and the 8 digits of the variant index, which leaves the 80 digits of the bare seed.
  const std::string seed_only = "0x" + spending.substr(2 + 8);
  // Four spellings of one key: 44 bytes, the bare 40, a doubled "0x", and 42 bytes. The last is
  // not 44 long, so nothing is skipped at its front; the first 40 bytes are the seed and the two
  // extra ones are not read.
  for (const std::string& key :
       {spending, seed_only, "0x0x" + seed_only.substr(2), seed_only + "00ff"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(WalletManager::spending_key_to_view_key_hex(text(key)),
              runtime::Outcome(keys["view_key_hex"].get<std::string>()));
  }
  const std::string lock = *WalletManager::create_lock_script_and_witness(text(spending));
  EXPECT_EQ(WalletManager::create_lock_script_and_witness(text(seed_only)), runtime::Outcome(lock));
  // 44 bytes whose first four are not all zero: the first 40 are the seed, a different key.
  const std::string other = "0x01" + spending.substr(4);
  // The length is still 44, so only the test for four zero bytes separates the two forms. Here the
  // seed starts four bytes earlier than in `spending`.
  EXPECT_NE(WalletManager::spending_key_to_view_key_hex(text(other)),
            runtime::Outcome(keys["view_key_hex"].get<std::string>()));
}

TEST(KeyMethods, TheWitnessOpensTheLockScriptOnTheVm) {
  const std::string spending = keys_of(zero_phrase())["spending_key_hex"];
  const json result = json::parse(*WalletManager::create_lock_script_and_witness(text(spending)));
  EXPECT_EQ(result["success"], true);
  // The form ends with: no memory pairs, five tokens, no digests.
  const auto bytes =
      *lumera::hex_decode(result["lock_script_and_witness_hex"].get<std::string>().substr(2));
  ASSERT_GT(bytes.size(), 64u);
  // The tail is 8 bytes for the memory count, 8 for the token count, 5 * 8 for the tokens and 8
  // for the digest count: 64 in all.
  lumera::BinaryReader tail(std::span<const uint8_t>(bytes).last(64));
  ASSERT_EQ(*tail.u64(), 0u);
  ASSERT_EQ(*tail.u64(), 5u);
  std::vector<lumera::math::BFieldElement> tokens;
  lumera::tip5::Digest unlock;
  for (int i = 0; i < 5; ++i) {
    tokens.emplace_back(*tail.u64());
    // The first token is the digest's last value: token 0 goes to values[4], token 4 to values[0].
    // `tokens` itself keeps the witness order, which the VM run below needs.
    unlock.values[4 - i] = tokens.back();
  }
  ASSERT_EQ(*tail.u64(), 0u);
  // The program is the hash lock of the unlock key the tokens spell, reversed.
  const auto lock = veltor_cash::protocol::consensus::transaction::LockScript::
      standard_hash_lock_from_after_image(
          lumera::tip5::Tip5::hash_pair(unlock, lumera::tip5::Digest()));
  // The key's address locks its outputs with the same after image.
  const auto key = veltor_cash::state::wallet::address::addressable_key::decode_spending_key_binary(
      *lumera::hex_decode(spending.substr(2)));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(lumera::tip5::Tip5::hash_pair(unlock, lumera::tip5::Digest()),
            key->generation()->to_address().lock_postimage);
  lumera::BinaryWriter program_bytes;
  lock.program.encode_binary(program_bytes);
  // Everything before the tail must be the program, so the two parts together account for all the
  // bytes.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end() - 64), program_bytes.bytes());
  const auto& program = lock.program;
  // Five elements of public input, the length of a digest, and the tokens as secret input. Each
  // step must succeed until the program halts.
  orvik_vm::vm::VMState state(program, std::vector<lumera::math::BFieldElement>(5),
                              {tokens, {}, {}});
  while (!state.halting) ASSERT_TRUE(state.step().has_value());
  // A wrong token does not open it.
  tokens[0] = tokens[0] + lumera::math::BFieldElement(1);
  orvik_vm::vm::VMState wrong(program, std::vector<lumera::math::BFieldElement>(5),
                              {tokens, {}, {}});
  // Ends at a failed step or at a halt; a program that accepted the wrong token would halt and
  // leave `failed` false.
  bool failed = false;
  while (!wrong.halting && !failed) failed = !wrong.step().has_value();
  EXPECT_TRUE(failed);
}

// Calls the error helpers directly, because the hex and phrase methods build only generation keys
// and so never hand a symmetric key to the view key step.
TEST(KeyMethods, ViewKeyStepErrors) {
  // A symmetric key has no view key; the refusal reaches the caller behind the prefix.
  const auto refusal = ViewKeyOfSymmetricKey();
  EXPECT_EQ(view_key_derive_error(refusal),
            Error::generic("Failed to derive view key: " + refusal));
  EXPECT_EQ(view_key_serialize_error("io error: x"),
            Error::generic("Failed to serialize view key: io error: x"));
}

// Both methods share the decoding steps, so each case gives one input with the same cause behind
// two prefixes and in two shapes.
TEST(KeyMethods, HexAndLengthErrors) {
  // 80 digits are 40 bytes, the least that decodes as a seed.
  const std::string seed = std::string(80, 'a');
  struct Case {
    std::string key;
    std::string returned;  // by create_lock_script_and_witness
    std::string thrown;    // by spending_key_to_view_key_hex
  };
  // Only a lower-case "0x" is removed, so the 'X' stays and is found at position 1. With "g" added
  // there are 81 digits, and the odd length is reported before the bad digit. Positions count from
  // after the removed prefix, which puts the first 'z' at 0. Two digits fewer leave 39 bytes, and
  // the seed runs out.
  const Case kCases[] = {
      {"0X" + seed, R"({"error":"Invalid hex: Invalid character 'X' at position 1"})",
       "Invalid spending key hex: Invalid character 'X' at position 1"},
      {"0x" + seed + "g", R"({"error":"Invalid hex: Odd number of digits"})",
       "Invalid spending key hex: Odd number of digits"},
      {"0xzz" + seed.substr(2), R"({"error":"Invalid hex: Invalid character 'z' at position 0"})",
       "Invalid spending key hex: Invalid character 'z' at position 0"},
      {"0x" + seed.substr(2),
       R"({"error":"Failed to deserialize spending key: io error: unexpected end of file"})",
       "Failed to deserialize spending key: io error: unexpected end of file"},
      {"", R"({"error":"Failed to deserialize spending key: io error: unexpected end of file"})",
       "Failed to deserialize spending key: io error: unexpected end of file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(WalletManager::create_lock_script_and_witness(text(c.key)),
              runtime::Outcome(c.returned));
    EXPECT_EQ(WalletManager::spending_key_to_view_key_hex(text(c.key)),
              runtime::Outcome(tl::unexpected(Error::generic(c.thrown))));
  }
  // Upper-case digits are digits.
  EXPECT_TRUE(WalletManager::spending_key_to_view_key_hex(text("0x" + std::string(80, 'A'))));
}

}  // namespace
}  // namespace veltor_native::wallet_manager
