/*
 * Checks the addition record and the JSON reader of IncomingUtxo against one shared transaction
 * fixture. The record test rebuilds an incoming UTXO from a change output and expects both to give
 * the same commitment. The JSON tests keep short templates, which with_values fills in before the
 * parser and then from_json run on them.
 */
#include "veltor_cash/state/wallet/incoming_utxo.h"

#include <gtest/gtest.h>

#include <string>

#include "veltor_cash/state/transaction/testing/details_fixture.h"

namespace veltor_cash::state::wallet::incoming_utxo {
namespace {

using state::transaction::testing::details_fixture;
using state::transaction::testing::DetailsFixture;
using state::transaction::testing::fixture_digest;

// Built on the first call and then shared, so a test that needs a variation changes its own copy.
const DetailsFixture& fixture() {
  static const DetailsFixture f = details_fixture();
  return f;
}

TEST(IncomingUtxo, AdditionRecordIsTheOneItsSenderComputed) {
  const DetailsFixture& f = fixture();
  // Output 1 is the change to the wallet's own generation address; the node reports it back
  // with the wallet key's receiver preimage.
  const auto& change = f.details.tx_outputs[1];
  // The wallet key's preimage belongs to the change output only, so a different output at this
  // index should stop the test here rather than show up as an unexplained record mismatch.
  ASSERT_TRUE(change.is_change);
  IncomingUtxo incoming{change.utxo, change.sender_randomness, f.wallet_key.receiver_preimage,
                        false};
  EXPECT_EQ(incoming.addition_record(), change.addition_record());
  // The flag is no operand of the commitment, so setting it must leave the record unchanged.
  incoming.is_guesser_fee = true;
  EXPECT_EQ(incoming.addition_record(), change.addition_record());

  // Another preimage or another randomness is another record.
  IncomingUtxo other = incoming;
  other.receiver_preimage = fixture_digest(1);
  EXPECT_NE(other.addition_record(), change.addition_record());
  // Starts again from the matching value, so that the randomness alone differs. With the foreign
  // preimage still in place, the records would differ anyway.
  other = incoming;
  other.sender_randomness = fixture_digest(1);
  EXPECT_NE(other.addition_record(), change.addition_record());
}

// A JSON text with U, S and R replaced by the fixture input's UTXO, sender randomness and
// receiver preimage.
std::string with_values(const std::string& text, const IncomingUtxo& input) {
  std::string utxo =
      R"({"lock_script_hash": ")" + input.utxo.lock_script_hash.to_hex() + R"(", "coins": [)";
  for (std::size_t i = 0; i < input.utxo.coins.size(); ++i) {
    const auto& coin = input.utxo.coins[i];
    // The separator goes before each item except the first, so an empty list still gives valid
    // JSON.
    utxo += (i ? ", " : "") + std::string(R"({"type_script_hash": ")") +
            coin.type_script_hash.to_hex() + R"(", "state": [)";
    for (std::size_t j = 0; j < coin.state.size(); ++j) {
      // State elements are bare decimal numbers, unlike the digests, which are quoted hex.
      utxo += (j ? ", " : "") + std::to_string(coin.state[j].value());
    }
    utxo += "]}";
  }
  utxo += "]}";
  std::string out;
  for (char c : text) {
    // Only the template is scanned, not the inserted text. The field names are in lower case, so
    // "[U, S, R]" becomes an array of one object and two quoted strings; a new template must keep
    // these capitals for placeholders.
    if (c == 'U') {
      out += utxo;
    } else if (c == 'S') {
      out += '"' + input.sender_randomness.to_hex() + '"';
    } else if (c == 'R') {
      out += '"' + input.receiver_preimage.to_hex() + '"';
    } else {
      out += c;
    }
  }
  return out;
}

TEST(IncomingUtxo, JsonForms) {
  const IncomingUtxo& expected = fixture().input;
  // The rows are an object in declared order, an object in another order with an unknown field
  // that the reader must skip, and an array read by position.
  const struct {
    const char* text;
    bool is_guesser_fee;
  } kCases[] = {
      {R"({"utxo": U, "sender_randomness": S, "receiver_preimage": R, "is_guesser_fee": false})",
       false},
      {R"({"is_guesser_fee": true, "receiver_preimage": R, "x": 1, "utxo": U,
           "sender_randomness": S})",
       true},
      {"[U, S, R, false]", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto parsed = lumera::parse_json(with_values(c.text, expected));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const auto read = IncomingUtxo::from_json(*parsed);
    ASSERT_TRUE(read.has_value()) << read.error();
    IncomingUtxo want = expected;
    // The fixture supplies everything but the flag, which each row sets for itself.
    want.is_guesser_fee = c.is_guesser_fee;
    EXPECT_EQ(*read, want);
  }
}

TEST(IncomingUtxo, JsonErrors) {
  // Too few and too many array elements give different texts. The last three rows fail inside a
  // field's own decoder, whose text must come through without the field's name.
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"null", "invalid type: null, expected struct IncomingUtxo"},
      {"[U, S, R]", "invalid length 3, expected struct IncomingUtxo with 4 elements"},
      {"[U, S, R, false, 1]", "invalid length 5, expected fewer elements in array"},
      {R"({"utxo": U, "sender_randomness": S, "receiver_preimage": R})",
       "missing field `is_guesser_fee`"},
      {R"({"utxo": U, "sender_randomness": S, "is_guesser_fee": true})",
       "missing field `receiver_preimage`"},
      {R"({"utxo": U, "utxo": U, "sender_randomness": S, "receiver_preimage": R,
           "is_guesser_fee": true})",
       "duplicate field `utxo`"},
      {"[U, S, R, 0]", "invalid type: integer `0`, expected a boolean"},
      {"[U, S, 5, false]", "invalid type: integer `5`, expected a string"},
      {"[[], S, R, false]", "invalid length 0, expected struct Utxo with 2 elements"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto parsed = lumera::parse_json(with_values(c.text, fixture().input));
    // Each row is well-formed JSON, even the one with a repeated key, so parsing must succeed and
    // the error must come from from_json.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const auto read = IncomingUtxo::from_json(*parsed);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

}  // namespace
}  // namespace veltor_cash::state::wallet::incoming_utxo
