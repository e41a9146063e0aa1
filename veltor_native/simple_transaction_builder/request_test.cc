/*
 * Checks the reading of node replies and the decoding of requests, mostly through tables that pair
 * an input with the exact value or message expected. Replies are built as JSON text and given
 * straight to read_node_state; one test instead starts a real runtime and lets a call fail.
 * Request tests start from the valid request of Fixture and spoil one or two arguments, so that
 * the message shows which check ran first. Message texts are compared in full in these tables, so
 * rewording an error or reordering the checks breaks them.
 */
#include "veltor_native/simple_transaction_builder/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using veltor_cash::state::wallet::address::addressable_key::encode_spending_key_binary;
using veltor_cash::state::wallet::address::symmetric_key::SymmetricKey;
namespace testing_keys = veltor_cash::state::wallet::address::testing_keys;

// The text get_state_call settles with: the node's GetStateResponse, around a StateInfo of this
// network.
std::string state_text(std::string_view network) {
  // Doubled braces are fmt's escape for single ones. The outer "state" is the member
  // read_node_state looks up; the inner one is the field of GetStateResponse that holds the
  // StateInfo.
  return fmt::format(
      R"({{"state":{{"state":{{"height":7,"tipHash":"ab","network":"{}","walletBalance":)"
      R"(["1","2","3","4"]}}}},"success":true}})",
      network);
}

// Pins three layers of failure by their prefixes: text that is not JSON, JSON of the wrong shape,
// and a well-shaped state whose network name is unknown.
TEST(NodeStateTest, RepliesAndNetworks) {
  const rpc::StateInfo kInfo{7, "ab", "main", {"1", "2", "3", "4"}};
  struct Case {
    std::string text;
    StageResult<Network> network;  // or the message
  };
  // Returns the unexpected wrapper, which converts to the failing side of the StageResult in Case,
  // so one field can hold either expectation.
  const auto err = [](std::string m) { return tl::unexpected(Error::generic(std::move(m))); };
  const std::string kDeserialize = "Failed to deserialize GetStateResponse: ";
  // The number after "testnet-" may have leading zeros or a plus sign ("testnet-007" is 7,
  // "testnet-+5" is 5) and may go up to 255; 256, an empty number and -1 are refused. Plain
  // "testnet" equals "testnet-0". Names are case-sensitive, and "testnet-mock2" is treated as a
  // bad ID, not as a form of the mock network.
  const Case kCases[] = {
      {state_text("main"), Network::main()},
      {state_text("testnet-mock"), Network::testnet_mock()},
      {state_text("regtest"), Network::regtest()},
      {state_text("testnet"), Network::testnet(0)},
      {state_text("testnet-0"), Network::testnet(0)},
      {state_text("testnet-007"), Network::testnet(7)},
      {state_text("testnet-+5"), Network::testnet(5)},
      {state_text("testnet-255"), Network::testnet(255)},
      {state_text("testnet-256"),
       err("Failed to parse network: Invalid testnet ID in 'testnet-256'")},
      {state_text("testnet-"), err("Failed to parse network: Invalid testnet ID in 'testnet-'")},
      {state_text("testnet--1"),
       err("Failed to parse network: Invalid testnet ID in 'testnet--1'")},
      {state_text("testnet-mock2"),
       err("Failed to parse network: Invalid testnet ID in 'testnet-mock2'")},
      {state_text("Main"), err("Failed to parse network: Failed to parse 'Main' as network")},
      {state_text("mainnet"), err("Failed to parse network: Failed to parse 'mainnet' as network")},
      // The array form of the state, and of the reply's StateInfo inside it.
      {R"({"state":[[7,"ab","main",["1","2","3","4"]]],"success":true})", Network::main()},
      {R"({"state":[],"success":true})",
       err(kDeserialize + "invalid length 0, expected struct GetStateResponse with 1 element")},
      // A node error: its wrapper has no "state".
      {R"({"error":{"code":-32601,"message":"no"},"success":false})",
       err(kDeserialize + "invalid type: null, expected struct GetStateResponse")},
      {R"([1,2])", err(kDeserialize + "invalid type: null, expected struct GetStateResponse")},
      {R"({"state":{"state":{"height":7,"tipHash":"ab","network":"main"}}})",
       err(kDeserialize + "missing field `walletBalance`")},
      {R"({"state":{"state":{"height":7,"tipHash":"ab","network":"main","extra":1,)"
       R"("walletBalance":["1","2","3","4"]}}})",
       Network::main()},
      {R"({"state":{"state":{"height":"7","tipHash":"ab","network":"main",)"
       R"("walletBalance":["1","2","3","4"]}}})",
       err(kDeserialize + "invalid type: string \"7\", expected u64")},
      {"{", err("Failed to parse state response: parse error at line 1, column 2: syntax error "
                "while parsing object key - unexpected end of input; expected string literal")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const StageResult<NodeState> state = read_node_state(c.text);
    if (c.network) {
      // Ends the test on failure, since the lines after it dereference `state`.
      ASSERT_TRUE(state.has_value()) << state.error().message;
      EXPECT_EQ(state->network, *c.network);
      // For the reply with an unknown member only the network is compared, not the whole
      // StateInfo.
      if (c.text.find("extra") == std::string::npos) {
        rpc::StateInfo expected = kInfo;
        // kInfo says "main" while the cases use many spellings, so the reported name is copied
        // over. The comparison then covers the other fields, and the name is checked through the
        // parsed network above.
        expected.network = state->state.network;
        EXPECT_EQ(state->state, expected);
      }
    } else {
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(state.error().message, c.network.error().message);
      EXPECT_EQ(state.error().status, error::Status::kGenericFailure);
    }
  }
}

// Runs fetch_node_state end to end against a port that refuses the connection, and waits on the
// test thread for the callback's result.
TEST(NodeStateTest, AFailedCallReachesTheBuildUnchanged) {
  runtime::Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  runtime::Runtime runtime(options);
  // Shared because a std::promise cannot be copied, while the callback is stored in a
  // std::function, which needs a copyable callable.
  auto result = std::make_shared<std::promise<StageResult<NodeState>>>();
  std::future<StageResult<NodeState>> future = result->get_future();
  // fetch_node_state has to be called inside the runtime, so it is started from a spawned task and
  // not from the test thread.
  runtime.spawn([result] {
    // Port 1 on the loopback interface: nothing listens there.
    fetch_node_state("http://127.0.0.1:1/", [result](StageResult<NodeState> state) {
      result->set_value(std::move(state));
    });
  });
  // The limit turns a callback that never runs into a test failure; a plain get() would block
  // forever.
  ASSERT_EQ(future.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  const StageResult<NodeState> state = future.get();
  ASSERT_FALSE(state.has_value());
  // The message starts with the call's own prefix, which shows that read_node_state was skipped
  // and added nothing.
  EXPECT_TRUE(state.error().message.starts_with("Failed to send RPC request: "))
      << state.error().message;
}

// Covers repeated prefixes, both digit cases, empty data and the order of the two errors.
TEST(RequestDecodingTest, HexText) {
  struct Case {
    std::string text;
    StageResult<std::vector<uint8_t>> bytes;
  };
  const auto err = [](std::string m) {
    return tl::unexpected(Error::generic("Invalid hex: " + m));
  };
  // "0X12" keeps its upper-case prefix, so 'X' is at position 1. In "0x12g4" the prefix is gone
  // and 'g' is at position 2 of "12g4". "0x12g" has both faults, and the odd length of "12g" wins
  // over the bad digit.
  const Case kCases[] = {
      {"0x0x12", std::vector<uint8_t>{0x12}},
      {"0xAbcD", std::vector<uint8_t>{0xab, 0xcd}},
      {"abcd", std::vector<uint8_t>{0xab, 0xcd}},
      {"0x", std::vector<uint8_t>{}},
      {"", std::vector<uint8_t>{}},
      {"0X12", err("Invalid character 'X' at position 1")},
      {"0x123", err("Odd number of digits")},
      {"0x12g4", err("Invalid character 'g' at position 2")},
      {"0x12g", err("Odd number of digits")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Compares whole results, so a value is matched with a value and an error with an error,
    // without a branch.
    EXPECT_EQ(parse_hex_data(c.text), c.bytes);
  }
}

// Adds one "0x" itself; a test that puts another in front gets the doubled prefix.
std::string hex_of(const std::vector<uint8_t>& bytes) { return "0x" + lumera::hex_encode(bytes); }

// A record takes 40 bytes, so a smaller `n_bytes` gives a truncated record and a larger one gives
// trailing bytes.
std::string record_hex(uint8_t fill, size_t n_bytes) {
  return hex_of(std::vector<uint8_t>(n_bytes, fill));
}

TEST(RequestDecodingTest, AdditionRecordsAndFee) {
  // The second text has a doubled prefix and 41 bytes: both are accepted, the text is kept as
  // given, and the last byte does not count.
  const auto records = parse_addition_records({record_hex(1, 40), "0x" + record_hex(2, 41)});
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[1].text, "0x" + record_hex(2, 41));
  // The expected record is decoded from exactly 40 bytes, which shows that the 41st changed
  // nothing.
  std::vector<uint8_t> bytes(40, 2);
  lumera::BinaryReader reader(bytes);
  EXPECT_EQ((*records)[1].addition_record, *AdditionRecord::decode_binary(reader));
  EXPECT_EQ(parse_addition_records({})->size(), 0u);
  // The 38-byte record fails before "zz" is looked at; otherwise the message would be about
  // invalid hex.
  EXPECT_EQ(parse_addition_records({record_hex(1, 40), record_hex(1, 38), "zz"}).error().message,
            "Failed to deserialize addition record: io error: unexpected end of file");

  // One and a half coins written as 3 * units / 2 to stay in integers.
  EXPECT_EQ(parse_fee("1.5")->units, 3 * NativeCurrencyAmount::kUnitsPerCoin / 2);
  EXPECT_EQ(parse_fee("0")->units, 0);
  // The minus sign alone is no reason to refuse: the units are zero, and only units below zero
  // fail.
  EXPECT_EQ(parse_fee("-0")->units, 0);
  EXPECT_EQ(parse_fee("x").error().message, "Failed to parse fee: invalid amount: unmatched regex");
  EXPECT_EQ(parse_fee("-0.1").error().message,
            "Failed to parse fee: the fee must not be negative: -0.1");
}

// A well-formed request from a generation key to its own address on the main network.
struct Fixture {
  SpendingKey key = testing_keys::generation_key(1);
  // Encoded for the main network, so decode_request must be given Network::main() too; the
  // testnet(0) encoding of the same address is refused for its prefix.
  std::string address = testing_keys::generation_key(2).to_address().to_bech32m(Network::main());

  // Builds a new Request on each call, so a test can change its copy without touching the next.
  // Both outputs go to the same address, which is allowed: they stay two separate outputs.
  Request request() const {
    return Request{bip39::Wiped<std::string>(hex_of(encode_spending_key_binary(key))),
                   {record_hex(1, 40)},
                   {address, address},
                   {"1", "2.5"},
                   "0.125"};
  }
};

TEST(RequestDecodingTest, DecodesAWellFormedRequest) {
  const Fixture f;
  const auto decoded = decode_request(f.request(), Network::main());
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded->spending_key, f.key);
  ASSERT_EQ(decoded->inputs.size(), 1u);
  EXPECT_EQ(decoded->inputs[0].text, record_hex(1, 40));
  // "0.125" is an eighth of a coin.
  EXPECT_EQ(decoded->fee, NativeCurrencyAmount{NativeCurrencyAmount::kUnitsPerCoin / 8});
  ASSERT_EQ(decoded->outputs.size(), 2u);
  EXPECT_EQ(decoded->outputs[0].address,
            ReceivingAddress(testing_keys::generation_key(2).to_address()));
  EXPECT_EQ(decoded->outputs[1].amount,
            NativeCurrencyAmount{5 * NativeCurrencyAmount::kUnitsPerCoin / 2});

  // Three addresses and two amounts: the third address is never read.
  Request more = f.request();
  // The bad text sits at index 2, while the pair count is min(3, 2) = 2, so it causes no error.
  more.output_addresses.push_back("not an address");
  EXPECT_EQ(decode_request(more, Network::main())->outputs.size(), 2u);
  Request none = f.request();
  // With no addresses the count is min(0, 2) = 0: decoding succeeds with no outputs, although two
  // amounts were given.
  none.output_addresses.clear();
  EXPECT_TRUE(decode_request(none, Network::main())->outputs.empty());
}

// Many cases break two arguments at once; the expected message belongs to the check that runs
// earlier, which fixes the order in decode_request.
TEST(RequestDecodingTest, TheFirstFailingCheckDecides) {
  const Fixture f;
  // Decodes without error as a spending key and is refused only for its kind, so it can be
  // combined with any other fault to show that the kind check comes last.
  const std::string symmetric_key =
      hex_of(encode_spending_key_binary(SymmetricKey{testing_keys::seed(3)}));
  std::vector<uint8_t> index_2 = encode_spending_key_binary(f.key);
  // Overwriting the first byte makes the reader see variant index 2, while only 0 and 1 exist.
  index_2[0] = 2;
  struct Case {
    std::string name;
    // Edits a fresh, well-formed request in place; whatever it leaves alone stays valid.
    std::function<void(Request&)> change;
    std::string message;
  };
  const Case kCases[] = {
      {"key not hex, fee malformed",
       [](Request& r) {
         *r.spending_key_hex = "0xzz";
         r.fee = "x";
       },
       "Invalid hex: Invalid character 'z' at position 0"},
      {"record malformed, fee malformed",
       [](Request& r) {
         // Added after the fixture's valid record and one byte short of 40, so the list fails at
         // its second entry, before the fee is read.
         r.input_addition_records.push_back(record_hex(3, 39));
         r.fee = "x";
       },
       "Failed to deserialize addition record: io error: unexpected end of file"},
      {"record not hex", [](Request& r) { r.input_addition_records = {"0x1"}; },
       "Invalid hex: Odd number of digits"},
      {"key too short, fee malformed",
       [](Request& r) {
         *r.spending_key_hex = "0x0000";
         // The two-byte key is valid hex but too short. Its binary form is read only after the
         // fee, so the fee's message comes first.
         r.fee = "1.2.3";
       },
       "Failed to parse fee: invalid amount: unmatched regex"},
      {"key too short", [](Request& r) { *r.spending_key_hex = "0x"; },
       "Failed to deserialize spending key: io error: unexpected end of file"},
      {"variant index 2", [&](Request& r) { *r.spending_key_hex = hex_of(index_2); },
       "Failed to deserialize spending key: invalid value: integer `2`, expected variant index "
       "0 <= i < 2"},
      {"symmetric key", [&](Request& r) { *r.spending_key_hex = symmetric_key; },
       "Invalid spending key type"},
      {"symmetric key, first address malformed",
       [&](Request& r) {
         *r.spending_key_hex = symmetric_key;
         // Fails in the output loop, before the key kind is looked at.
         r.output_addresses[0] = "dorabm1xyz";
       },
       "Failed to parse address dorabm1xyz: invalid length"},
      {"symmetric key, second amount malformed",
       [&](Request& r) {
         *r.spending_key_hex = symmetric_key;
         // The leading space is not trimmed, and the quoted text keeps it, hence the two spaces in
         // the expected message.
         r.output_amounts[1] = " 1";
       },
       "Invalid amount  1: invalid amount: unmatched regex"},
      {"address for another network, amount malformed",
       [&](Request& r) {
         // Within one pair the address is parsed before the amount, so the malformed "x" below
         // goes unreported.
         r.output_addresses[1] =
             testing_keys::generation_key(2).to_address().to_bech32m(Network::testnet(0));
         r.output_amounts[1] = "x";
       },
       fmt::format("Failed to parse address {}: Could not decode bech32m address because of "
                   "invalid prefix",
                   testing_keys::generation_key(2).to_address().to_bech32m(Network::testnet(0)))},
      {"negative amount", [](Request& r) { r.output_amounts[1] = "-2.5"; },
       "Invalid amount -2.5: the amount must not be negative"},
      {"negative amount before a malformed address",
       [](Request& r) {
         // Each pair is finished before the next begins: the amount at index 0 fails before the
         // address at index 1 is parsed.
         r.output_amounts[0] = "-1";
         r.output_addresses[1] = "x";
       },
       "Invalid amount -1: the amount must not be negative"},
      {"negative fee", [](Request& r) { r.fee = "-0.125"; },
       "Failed to parse fee: the fee must not be negative: -0.125"},
      {"amount too large", [](Request& r) { r.output_amounts[0] = "42000001"; },
       "Invalid amount 42000001: amount of Veltor coins too large"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request request = f.request();
    c.change(request);
    const auto decoded = decode_request(request, Network::main());
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, c.message);
    EXPECT_EQ(decoded.error().status, error::Status::kGenericFailure);
  }
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
