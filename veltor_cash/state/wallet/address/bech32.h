// The bech32 and bech32m text codec of addresses: a human-readable part, the separator "1",
// data in 5-bit groups over a 32-letter alphabet and a six-letter checksum whose constant
// tells the two variants apart. No upper limit on the text's length applies.
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace veltor_cash::state::wallet::address::bech32 {

enum class Variant { kBech32, kBech32m };

// The longest human-readable part.
inline constexpr std::size_t kMaxHrpLength = 83;

struct Decoded {
  std::string hrp;            // in lower case
  std::vector<uint8_t> data;  // 5-bit values, checksum removed
  Variant variant = Variant::kBech32m;
};

// The text of `hrp` (1 to 83 characters of codes 33 to 126, not mixing cases) and `data`
// (values below 32), with the checksum of `variant`; written in lower case.
// Errors: "invalid length", "invalid character (code=<c>)", "mixed-case strings not allowed",
// "invalid data point (<v>)".
[[nodiscard]] tl::expected<std::string, std::string> encode(std::string_view hrp,
                                                            std::span<const uint8_t> data,
                                                            Variant variant);

// Reads a text entirely in lower or entirely in upper case; the separator is the last "1".
// Errors, in the order checked: "missing human-readable separator, \"1\"";
// "invalid length" (human-readable part empty or longer than 83, fewer than six data
// characters); "invalid character (code=<c>)" (<c> the character itself, for a
// human-readable character outside codes 33 to 126 or a data character outside the
// alphabet, front to back); "mixed-case strings not allowed"; "invalid checksum".
[[nodiscard]] tl::expected<Decoded, std::string> decode(std::string_view text);

// 8-bit bytes regrouped into 5-bit values, most significant bits first, the last group
// padded with zero bits.
[[nodiscard]] std::vector<uint8_t> bytes_to_base32(std::span<const uint8_t> bytes);

// 5-bit values regrouped into bytes. Errors: "invalid data point (<v>)" for a value of 32 or
// more, "invalid padding" for five or more bits left over or left-over bits that are not zero.
[[nodiscard]] tl::expected<std::vector<uint8_t>, std::string> base32_to_bytes(
    std::span<const uint8_t> data);

}  // namespace veltor_cash::state::wallet::address::bech32
