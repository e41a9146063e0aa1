/*
 * Checks name parsing, with its error texts, and the three outputs made from a network against
 * tables of literal values.
 */
#include "veltor_cash/application/config/network.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltor_cash::application::config::network {
namespace {

TEST(Network, FromName) {
  struct Case {
    const char* name;
    std::optional<Network> network;  // nullopt: an error
    // Compared only when network is nullopt, so good cases leave it empty.
    const char* error;
  };
  // The id cases sit on the edges: 255 fits and 256 does not, a minus is no digit, and
  // 1000000000000000000000 exceeds 64 bits, so it must be refused without wrapping. A bad name
  // under "testnet-" gives the id error, the others the general one.
  const Case kCases[] = {
      {"main", Network::main(), ""},
      {"testnet-mock", Network::testnet_mock(), ""},
      {"regtest", Network::regtest(), ""},
      {"testnet", Network::testnet(0), ""},
      {"testnet-0", Network::testnet(0), ""},
      {"testnet-007", Network::testnet(7), ""},
      {"testnet-+7", Network::testnet(7), ""},
      {"testnet-255", Network::testnet(255), ""},
      {"testnet-256", std::nullopt, "Invalid testnet ID in 'testnet-256'"},
      {"testnet-", std::nullopt, "Invalid testnet ID in 'testnet-'"},
      {"testnet--1", std::nullopt, "Invalid testnet ID in 'testnet--1'"},
      {"testnet-+", std::nullopt, "Invalid testnet ID in 'testnet-+'"},
      {"testnet-+5", Network::testnet(5), ""},
      {"testnet-mock2", std::nullopt, "Invalid testnet ID in 'testnet-mock2'"},
      {"testnet-1000000000000000000000", std::nullopt,
       "Invalid testnet ID in 'testnet-1000000000000000000000'"},
      {"Main", std::nullopt, "Failed to parse 'Main' as network"},
      {" main", std::nullopt, "Failed to parse ' main' as network"},
      {"mainnet", std::nullopt, "Failed to parse 'mainnet' as network"},
      {"", std::nullopt, "Failed to parse '' as network"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto got = network_from_name(c.name);
    if (c.network) {
      // ASSERT stops the test before *got is read from a failed result.
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.network);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(Network, TextsLettersAndIds) {
  struct Case {
    Network network;
    const char* debug;
    char letter;
    uint32_t id;
  };
  // The two testnets share the letter but not the text or number, and 258 shows that the number is
  // wider than 8 bits.
  const Case kCases[] = {
      {Network::main(), "Main", 'm', 0},
      {Network::testnet_mock(), "TestnetMock", 'z', 1},
      {Network::regtest(), "RegTest", 'r', 2},
      {Network::testnet(0), "Testnet(0)", 't', 3},
      {Network::testnet(255), "Testnet(255)", 't', 258},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(debug_text(c.network), c.debug);
    EXPECT_EQ(address_letter(c.network), c.letter);
    EXPECT_EQ(network_id(c.network), c.id);
  }
  // The ids count here because both are testnets; the next line differs by kind.
  EXPECT_NE(Network::testnet(0), Network::testnet(7));
  EXPECT_NE(Network::main(), Network::regtest());
}

}  // namespace
}  // namespace veltor_cash::application::config::network
