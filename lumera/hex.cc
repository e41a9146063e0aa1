/*
 * Converts bytes to hexadecimal text and back. Decoding checks the length, then turns each pair of
 * digits into a byte and stops at the first bad character, for which it builds a printable error
 * message.
 */
#include "lumera/hex.h"

#include <fmt/format.h>

namespace lumera {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit, or -1.
constexpr int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte shown as a quoted character: the byte is read as the code point of the same value;
// quotes, backslashes and control characters are escaped.
std::string quoted_char(uint8_t b) {
  switch (b) {
    case '\0': return "'\\0'";
    case '\t': return "'\\t'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  if (b < 0x20 || (b >= 0x7F && b < 0xA0) || b == 0xAD) return fmt::format("'\\u{{{:x}}}'", b);
  if (b < 0x80) return fmt::format("'{}'", static_cast<char>(b));
  // U+0080..U+00FF in UTF-8.
  return fmt::format("'{}{}'", static_cast<char>(0xC0 | (b >> 6)),
                     static_cast<char>(0x80 | (b & 0x3F)));
}

HexError invalid_character(char c, std::size_t index) {
  // The cast to uint8_t matters where char is signed: byte 0xC3 must arrive as 195, not as a
  // negative number.
  return HexError{HexError::Kind::kInvalidCharacter, c, index,
                  fmt::format("Invalid character {} at position {}",
                              quoted_char(static_cast<uint8_t>(c)), index)};
}

}  // namespace

std::string hex_encode(std::span<const uint8_t> bytes) {
  std::string out(2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

tl::expected<std::vector<uint8_t>, HexError> hex_decode(std::string_view text) {
  // An even length is also what keeps text[i + 1] in range in the loop below.
  if (text.size() % 2 != 0) {
    return tl::unexpected(HexError{HexError::Kind::kOddLength, 0, 0, "Odd number of digits"});
  }
  std::vector<uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit_value(text[i]);
    // The high digit is checked before the low one is looked up, so the reported position is that
    // of the earliest bad character.
    if (hi < 0) return tl::unexpected(invalid_character(text[i], i));
    const int lo = digit_value(text[i + 1]);
    if (lo < 0) return tl::unexpected(invalid_character(text[i + 1], i + 1));
    // For "7f", hi is 7 and lo is 15, giving 7 * 16 + 15 = 127.
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace lumera
