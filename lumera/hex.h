// Hexadecimal text of byte strings: lower-case encoding, and a decoder that accepts digits of
// either case. Pure functions, safe on any thread.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumera {

// Why a text is not hexadecimal. `message` is the decoder's reason: "Odd number of digits",
// or "Invalid character 'g' at position 3" (the offending byte and its zero-based position).
struct HexError {
  enum class Kind { kOddLength, kInvalidCharacter };
  Kind kind = Kind::kOddLength;
  char character = 0;     // the offending byte, for kInvalidCharacter
  std::size_t index = 0;  // its position in the text, for kInvalidCharacter
  std::string message;

  friend bool operator==(const HexError&, const HexError&) = default;
};

// Two lower-case digits per byte, in byte order.
[[nodiscard]] std::string hex_encode(std::span<const uint8_t> bytes);

// The bytes of a text of digits 0-9, a-f, A-F, two per byte. An odd length fails before any
// character is looked at; otherwise the first non-digit, front to back, fails the call.
// No prefix such as "0x" is accepted.
[[nodiscard]] tl::expected<std::vector<uint8_t>, HexError> hex_decode(std::string_view text);

}  // namespace lumera
