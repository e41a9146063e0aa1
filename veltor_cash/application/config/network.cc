/*
 * Gives each network its debug text, address letter and number, and reads a network from its name.
 * The outputs go by the kind, and a testnet's id also enters its text and number. Name parsing
 * tries the fixed names first and hands what follows "testnet-" to a small 8-bit parser.
 */
#include "veltor_cash/application/config/network.h"

#include <fmt/format.h>

#include <optional>

namespace veltor_cash::application::config::network {

std::string debug_text(const Network& network) {
  switch (network.kind) {
    case Network::Kind::kMain: return "Main";
    case Network::Kind::kTestnetMock: return "TestnetMock";
    case Network::Kind::kRegTest: return "RegTest";
    case Network::Kind::kTestnet: return fmt::format("Testnet({})", network.testnet_id);
  }
  return "Main";  // unreachable: every kind is handled above
}

char address_letter(const Network& network) {
  switch (network.kind) {
    case Network::Kind::kMain: return 'm';
    case Network::Kind::kTestnetMock: return 'z';
    case Network::Kind::kRegTest: return 'r';
    case Network::Kind::kTestnet: return 't';
  }
  return 'm';  // unreachable
}

uint32_t network_id(const Network& network) {
  // The sum is 32 bits wide, so it does not wrap at 255: testnet 0 gives 3 and testnet 255 gives
  // 258, all above the 0 to 2 of the other kinds.
  if (network.kind == Network::Kind::kTestnet) return 3u + network.testnet_id;
  return static_cast<uint32_t>(network.kind);
}

namespace {

// An optional "+", then one or more ASCII digits (leading zeros allowed), value <= 255.
std::optional<uint8_t> parse_u8(std::string_view text) {
  // Only one plus is dropped: "++7" fails on the second, and a lone "+" is empty by the next line.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps value at 255 * 10 + 9 = 2559 or less, so long input cannot
    // overflow.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

tl::expected<Network, std::string> network_from_name(std::string_view name) {
  if (name == "main") return Network::main();
  if (name == "testnet-mock") return Network::testnet_mock();
  if (name == "regtest") return Network::regtest();
  if (name == "testnet") return Network::testnet(0);
  constexpr std::string_view kTestnetPrefix = "testnet-";
  // Comes after the fixed names, or "testnet-mock" would be refused as a bad id.
  if (name.starts_with(kTestnetPrefix)) {
    auto id = parse_u8(name.substr(kTestnetPrefix.size()));
    if (!id) return tl::unexpected(fmt::format("Invalid testnet ID in '{}'", name));
    return Network::testnet(*id);
  }
  return tl::unexpected(fmt::format("Failed to parse '{}' as network", name));
}

}  // namespace veltor_cash::application::config::network
