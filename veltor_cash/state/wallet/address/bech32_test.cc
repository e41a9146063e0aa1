/*
 * Tests the text codec and the regrouping, first against published vectors and then against
 * generated data. The valid strings are decoded, encoded again and, for addresses, regrouped into
 * the program's bytes and back. The invalid ones pin the exact error text, and with it the order
 * of the decoder's checks. The later tests cover padding, long texts, single changed characters
 * and the encoder's refusals. The random generators have fixed seeds, so a failure repeats.
 */
#include "veltor_cash/state/wallet/address/bech32.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "lumera/hex.h"

namespace veltor_cash::state::wallet::address::bech32 {
namespace {

// std::tolower is undefined for negative values other than EOF, so the char goes through unsigned
// char first.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The published test vectors of BIP-173 (bech32) and BIP-350 (bech32m). A text with a witness
// program also names the program it carries: the first data value is the witness version,
// the rest regroups into the program's bytes.
TEST(Bech32, PublishedValidStrings) {
  // The variant is part of the expectation because decode is not told which one to expect; it
  // finds out from the checksum.
  struct Case {
    const char* text;
    Variant variant;
    const char* hrp;
    int witness_version;  // -1: not an address
    const char* program_hex;
  };
  // The same content can appear under both variants: "a1lqfn3a" and "a12uel5l" both carry no data
  // under "a" and differ only in their checksum letters.
  const Case kCases[] = {
      // BIP-350, valid bech32m strings.
      {"A1LQFN3A", Variant::kBech32m, "a", -1, ""},
      {"a1lqfn3a", Variant::kBech32m, "a", -1, ""},
      {"an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11sg7h"
       "g6",
       Variant::kBech32m,
       "an83characterlonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber1", -1,
       ""},
      {"abcdef1l7aum6echk45nj3s0wdvt2fg8x9yrzpqzd3ryx", Variant::kBech32m, "abcdef", -1, ""},
      {"11llllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllludsr"
       "8",
       Variant::kBech32m, "1", -1, ""},
      {"split1checkupstagehandshakeupstreamerranterredcaperredlc445v", Variant::kBech32m, "split",
       -1, ""},
      {"?1v759aa", Variant::kBech32m, "?", -1, ""},
      // BIP-173, valid bech32 strings: they decode, as the other variant.
      {"A12UEL5L", Variant::kBech32, "a", -1, ""},
      {"a12uel5l", Variant::kBech32, "a", -1, ""},
      {"an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5t"
       "gs",
       Variant::kBech32,
       "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio", -1,
       ""},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", Variant::kBech32, "abcdef", -1, ""},
      {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", Variant::kBech32, "split",
       -1, ""},
      {"?1ezyfcl", Variant::kBech32, "?", -1, ""},
      // BIP-350, valid addresses.
      {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", Variant::kBech32, "bc", 0,
       "751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", Variant::kBech32, "tb", 0,
       "1863143c14c5166804bd19203356da136c985678cd4d27a1b8c6329604903262"},
      {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y",
       Variant::kBech32m, "bc", 1,
       "751e76e8199196d454941c45d1b3a323f1433bd6751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"BC1SW50QGDZ25J", Variant::kBech32m, "bc", 16, "751e"},
      {"bc1zw508d6qejxtdg4y5r3zarvaryvaxxpcs", Variant::kBech32m, "bc", 2,
       "751e76e8199196d454941c45d1b3a323"},
      {"tb1qqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesrxh6hy", Variant::kBech32, "tb", 0,
       "000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"tb1pqqqqp399et2xygdj5xreqhjjvcmzhxw4aywxecjdzew6hylgvsesf3hn0c", Variant::kBech32m, "tb", 1,
       "000000c4a5cad46221b2a187905e5266362b99d5e91c6ce24d165dab93e86433"},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0", Variant::kBech32m, "bc", 1,
       "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
      // BIP-350 invalid addresses whose faults lie above the codec: the codec reads them.
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", Variant::kBech32, "bc", 1,
       "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", Variant::kBech32m, "bc", 0,
       "751e76e8199196d454941c45d1b3a323f1433bd6"},
      {"BC130XLXVLHEMJA6C4DQV22UAPCTQUPFHLXM9H8Z3K2E72Q4K9HCZ7VQ7ZWS8R", Variant::kBech32m, "bc",
       17, "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
      {"bc1gmk9yu", Variant::kBech32, "bc", -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto decoded = decode(c.text);
    // ASSERT inside the loop ends the whole test at the first text that does not decode, so later
    // entries are then not tried.
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->hrp, c.hrp);
    EXPECT_EQ(decoded->variant, c.variant);
    // Encoding gives the text back, in lower case.
    EXPECT_EQ(encode(decoded->hrp, decoded->data, decoded->variant), lower(c.text));
    // The -1 entries carry data that is not a version followed by whole bytes, so regrouping them
    // is not attempted.
    if (c.witness_version >= 0) {
      ASSERT_FALSE(decoded->data.empty());
      EXPECT_EQ(decoded->data[0], c.witness_version);
      // The version is a 5-bit value of its own and must stay out of the regrouping. In
      // "BC1SW50QGDZ25J" the data "SW50Q" is 16, 14, 20, 15, 0: version 16, then 20 bits that give
      // 75 1e and four zero padding bits.
      auto program = base32_to_bytes(std::span(decoded->data).subspan(1));
      ASSERT_TRUE(program.has_value()) << program.error();
      EXPECT_EQ(lumera::hex_encode(*program), c.program_hex);
      // The way back is exact because accepted padding is under five bits and zero, which is just
      // what bytes_to_base32 writes.
      EXPECT_EQ(bytes_to_base32(*program),
                std::vector<uint8_t>(decoded->data.begin() + 1, decoded->data.end()));
    }
  }
}

TEST(Bech32, PublishedInvalidStrings) {
  // The error is compared as a whole, so a change to a message's wording in the codec has to be
  // made here too.
  struct Case {
    std::string text;
    const char* error;
  };
  // Hex escapes stand in a literal of their own because an escape takes in any hex digits after
  // it: "\x20" directly followed by 1 would be read as one longer escape. Among the length errors,
  // "in1muywd" has five data characters where six are needed, and "16plkw9" has nothing before its
  // separator. "M1VUXWEZ" passes every earlier check and fails only on the remainder.
  const Case kCases[] = {
      // BIP-350, invalid bech32m strings.
      {"\x20"
       "1xj0phk",
       "invalid character (code= )"},
      {"\x7f"
       "1g6xzxy",
       "invalid character (code=\x7f)"},
      {"\xc2\x80"
       "1vctc34",
       "invalid character (code=\xc2\x80)"},
      // Fails only because its human-readable part has 84 characters: no length limit applies.
      {"an84characterslonghumanreadablepartthatcontainsthetheexcludedcharactersbioandnumber11d6pt"
       "s4",
       "invalid length"},
      {"qyrz8wqd2c9m", "missing human-readable separator, \"1\""},
      {"1qyrz8wqd2c9m", "invalid length"},
      {"y1b0jsk6g", "invalid character (code=b)"},
      {"lt1igcx5c0", "invalid character (code=i)"},
      {"in1muywd", "invalid length"},
      {"mm1crxm3i", "invalid character (code=i)"},
      {"au1s5cgom", "invalid character (code=o)"},
      {"M1VUXWEZ", "invalid checksum"},
      {"16plkw9", "invalid length"},
      {"1p2gdwpf", "invalid length"},
      // BIP-350 invalid addresses that the codec refuses.
      {"bc1p38j9r5y49hruaue7wxjce0updqjuyyx0kh56v8s25huc6995vvpql3jow4",
       "invalid character (code=o)"},
      {"tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vq47Zagq",
       "mixed-case strings not allowed"},
      // Beyond the vectors: a bad character beyond ASCII in the data, reported whole.
      {"a1\xc3\xa9qqqqqq", "invalid character (code=\xc3\xa9)"},
      {"A1lqfn3a", "mixed-case strings not allowed"},
      {"", "missing human-readable separator, \"1\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto decoded = decode(c.text);
    ASSERT_FALSE(decoded.has_value());
    // Where a text has several faults, this pins which one is reported: length before characters,
    // characters before case, case before checksum.
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Bech32, RegroupingPadsAndChecksPadding) {
  // BIP-350 addresses whose padding is wrong: more than four bits, or bits that are not zero.
  for (const char* text : {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7v07qwwzcrf",
                           "tb1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vpggkg4j"}) {
    SCOPED_TRACE(text);
    auto decoded = decode(text);
    // The checksums of these texts hold and decode does not look at padding, so the fault surfaces
    // only in the regrouping below.
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    auto program = base32_to_bytes(std::span(decoded->data).subspan(1));
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), "invalid padding");
  }

  // A null bytes_hex marks an expected failure; an empty one is a success with no bytes, as for
  // empty data.
  struct Case {
    std::vector<uint8_t> data;
    const char* bytes_hex;  // nullptr: `error`
    const char* error;
  };
  // In {31, 28} the ten bits are 11111 11100: eight ones make the byte ff and the two bits left
  // are zero. Eight values of 31 make 40 bits, five bytes with nothing left over. Both 32 and 255
  // are refused for not fitting in five bits.
  const Case kCases[] = {
      {{}, "", ""},
      {{31, 28}, "ff", ""},
      {{31, 29}, nullptr, "invalid padding"},     // a padding bit is set
      {{31}, nullptr, "invalid padding"},         // five bits are no byte
      {{31, 28, 0}, nullptr, "invalid padding"},  // 15 bits: seven left over
      {{31, 31, 31, 31, 31, 31, 31, 31}, "ffffffffff", ""},
      {{31, 32}, nullptr, "invalid data point (32)"},
      {{255}, nullptr, "invalid data point (255)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    auto bytes = base32_to_bytes(c.data);
    if (c.bytes_hex != nullptr) {
      ASSERT_TRUE(bytes.has_value()) << bytes.error();
      EXPECT_EQ(lumera::hex_encode(*bytes), c.bytes_hex);
    } else {
      ASSERT_FALSE(bytes.has_value());
      EXPECT_EQ(bytes.error(), c.error);
    }
  }

  // Every length round-trips, up to several five-byte periods.
  std::mt19937_64 rng(7);
  // The group pattern repeats after 5 bytes, or 8 groups, so 0 to 21 meets each possible amount of
  // padding at least four times.
  for (std::size_t n = 0; n <= 21; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> groups = bytes_to_base32(bytes);
    // The rounded-up count: 0 bytes give 0 groups, 1 gives 2, 5 give 8 and 21 give 34.
    EXPECT_EQ(groups.size(), (8 * n + 4) / 5);
    EXPECT_EQ(base32_to_bytes(groups), bytes);
  }
}

TEST(Bech32, LongTextsHaveNoLimitAndEveryChangeIsCaught) {
  std::mt19937_64 rng(11);
  std::vector<uint8_t> payload(2168);
  for (uint8_t& b : payload) b = static_cast<uint8_t>(rng());
  const auto text = encode("dorabm", bytes_to_base32(payload), Variant::kBech32m);
  ASSERT_TRUE(text.has_value()) << text.error();
  // 2168 bytes are 17344 bits, or 3469 groups. With 6 letters of human-readable part, the
  // separator and 6 checksum letters that makes 3482.
  EXPECT_EQ(text->size(), 3482u);
  auto decoded = decode(*text);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(base32_to_bytes(decoded->data), payload);

  // Any one changed character of a short text breaks its checksum.
  const auto short_text =
      encode("tesikm", bytes_to_base32(std::span(payload).first(40)), Variant::kBech32m);
  ASSERT_TRUE(short_text.has_value());
  // 40 bytes are exactly 64 groups, and 6 + 1 + 64 + 6 = 77.
  ASSERT_EQ(short_text->size(), 77u);
  for (std::size_t i = 0; i < short_text->size(); ++i) {
    // Neither "tesikm" nor the data alphabet contains a '1', so this skips just the separator.
    // Changing it would give the missing-separator error and not a checksum one.
    if ((*short_text)[i] == '1') continue;
    std::string changed = *short_text;
    // Both 'q' and 'p' are lower case, in the alphabet and allowed in the human-readable part, so
    // the changed text passes every earlier check at any position.
    changed[i] = changed[i] == 'q' ? 'p' : 'q';
    SCOPED_TRACE(changed);
    auto result = decode(changed);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "invalid checksum");
  }
}

// The encoder has to refuse by itself what the decoder could not read back; the cases go through
// its checks in the order in which it makes them.
TEST(Bech32, EncoderRefusesWhatNoTextCanHold) {
  struct Case {
    std::string hrp;
    std::vector<uint8_t> data;
    const char* error;
  };
  // The 84 letters are one more than kMaxHrpLength. In {0, 32} the first value is fine, so the
  // error must name the second.
  const Case kCases[] = {
      {"", {}, "invalid length"},
      {std::string(84, 'a'), {}, "invalid length"},
      {"a b", {}, "invalid character (code= )"},
      {"aB", {}, "mixed-case strings not allowed"},
      {"a", {0, 32}, "invalid data point (32)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hrp);
    auto text = encode(c.hrp, c.data, Variant::kBech32m);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), c.error);
  }
  // The longest part is fine, and an upper-case part is written in lower case.
  EXPECT_TRUE(encode(std::string(83, 'a'), {}, Variant::kBech32m).has_value());
  // The result is a published string, which shows that the checksum is computed over the
  // lower-cased part and not over "A" as given.
  EXPECT_EQ(encode("A", {}, Variant::kBech32m), "a1lqfn3a");
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::bech32
