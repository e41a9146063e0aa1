// The networks a wallet can be for: their names, debug texts and address letters.
// Plain values; every function is pure and safe on any thread.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace veltor_cash::application::config::network {

// One variant and, for `kTestnet`, an 8-bit id. The variant indices are part of the
// compact binary form: Main 0, TestnetMock 1, RegTest 2, Testnet 3.
struct Network {
  enum class Kind : uint8_t { kMain = 0, kTestnetMock = 1, kRegTest = 2, kTestnet = 3 };

  Kind kind = Kind::kMain;
  uint8_t testnet_id = 0;  // meaningful for kTestnet only

  [[nodiscard]] static constexpr Network main() { return {Kind::kMain, 0}; }
  [[nodiscard]] static constexpr Network testnet_mock() { return {Kind::kTestnetMock, 0}; }
  [[nodiscard]] static constexpr Network regtest() { return {Kind::kRegTest, 0}; }
  [[nodiscard]] static constexpr Network testnet(uint8_t id) { return {Kind::kTestnet, id}; }

  // Equal kinds, and equal ids for testnets; the id of the other kinds is ignored.
  friend constexpr bool operator==(const Network& a, const Network& b) {
    return a.kind == b.kind && (a.kind != Kind::kTestnet || a.testnet_id == b.testnet_id);
  }
};

// "Main", "TestnetMock", "RegTest", or "Testnet(<id>)".
[[nodiscard]] std::string debug_text(const Network& network);

// The letter that follows an address stem: m, z, r, or t for every testnet id.
[[nodiscard]] char address_letter(const Network& network);

// 0, 1, 2, or 3 + id for a testnet.
[[nodiscard]] uint32_t network_id(const Network& network);

// Reads "main", "testnet-mock", "regtest", "testnet" (id 0) or "testnet-<n>", where n is an
// optional "+" and one or more ASCII digits of value at most 255. Exact and case-sensitive.
// Errors: "Invalid testnet ID in '<s>'" for a bad number after "testnet-", else
// "Failed to parse '<s>' as network".
[[nodiscard]] tl::expected<Network, std::string> network_from_name(std::string_view name);

}  // namespace veltor_cash::application::config::network
