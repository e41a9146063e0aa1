/*
 * Checks hexadecimal conversion in both directions and the exact errors for malformed text.
 */
#include "lumera/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumera {
namespace {

TEST(Hex, EncodesLowerCaseAndDecodesBothCases) {
  // The values include both ends of the byte range and the step from 0x7f to 0x80, where a signed
  // byte would turn negative.
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(hex_encode(bytes), "00017f80abff");
  EXPECT_EQ(hex_decode("00017f80abff"), bytes);
  EXPECT_EQ(hex_decode("00017F80ABFF"), bytes);
  EXPECT_EQ(hex_encode({}), "");
  EXPECT_EQ(hex_decode(""), std::vector<uint8_t>{});

  // Round-trips all 256 byte values, so every digit appears in both the high and the low place.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(hex_decode(hex_encode(all)), all);
}

TEST(Hex, DecodeErrors) {
  struct Case {
    std::string text;
    HexError::Kind kind;
    std::size_t index;
    std::string message;
  };
  // Each text has one expected outcome, message included. The UTF-8 row splits its literal because
  // a hex escape takes in as many digits as follow: without the break, the final 0 would become
  // part of \xa9.
  const Case kCases[] = {
      {"abc", HexError::Kind::kOddLength, 0, "Odd number of digits"},
      // Odd length wins over a bad character.
      {"zz0", HexError::Kind::kOddLength, 0, "Odd number of digits"},
      {"0x12", HexError::Kind::kInvalidCharacter, 1, "Invalid character 'x' at position 1"},
      {"0X12", HexError::Kind::kInvalidCharacter, 1, "Invalid character 'X' at position 1"},
      {"abcg", HexError::Kind::kInvalidCharacter, 3, "Invalid character 'g' at position 3"},
      // The first bad character counts, front to back.
      {"00gh", HexError::Kind::kInvalidCharacter, 2, "Invalid character 'g' at position 2"},
      {"0 ", HexError::Kind::kInvalidCharacter, 1, "Invalid character ' ' at position 1"},
      {"\n0", HexError::Kind::kInvalidCharacter, 0, "Invalid character '\\n' at position 0"},
      {"0'", HexError::Kind::kInvalidCharacter, 1, "Invalid character '\\'' at position 1"},
      // A two-byte UTF-8 character: its first byte, shown as the code point of that byte.
      {"0\xc3\xa9"
       "0",
       HexError::Kind::kInvalidCharacter, 1, "Invalid character '\xc3\x83' at position 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto r = hex_decode(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message, c.message);
    // An odd length has no offending character, so position and character are compared only for
    // the other kind.
    if (c.kind == HexError::Kind::kInvalidCharacter) {
      EXPECT_EQ(r.error().index, c.index);
      EXPECT_EQ(r.error().character, c.text[c.index]);
    }
  }
}

}  // namespace
}  // namespace lumera
