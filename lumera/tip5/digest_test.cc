/*
 * Pins the digest's text, JSON, binary and Debug forms to literal values, and checks equality and
 * hashing. Expected digests are built from plain integers and expected texts by placing one word
 * among zeros, so neither depends on the code under test. Round trips use random digests from
 * generators with fixed seeds. The forms are also checked against each other: the binary bytes
 * printed in hexadecimal must equal to_hex(), and words that the text reader refuses must be
 * reduced by the binary reader.
 */
#include "lumera/tip5/digest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumera::tip5 {
namespace {

using math::BFieldElement;
constexpr uint64_t kP = BFieldElement::kP;

// The constructor reduces modulo p, so callers pass values below p to get the words they wrote.
Digest digest_of(std::array<uint64_t, 5> values) {
  Digest d;
  for (int i = 0; i < 5; ++i) d.values[i] = BFieldElement(values[i]);
  return d;
}

Digest random_digest(std::mt19937_64& rng) {
  Digest d;
  for (auto& v : d.values) v = math::sample_bfield_element(rng);
  return d;
}

// Five words of 16 digits each, which reads as the zero digest.
const std::string kZeros(80, '0');

// 80 digits whose word `index` is the little-endian text `word` (16 digits), zeros elsewhere.
std::string with_word(std::size_t index, const std::string& word) {
  std::string text = kZeros;
  // Word 4 starts at digit 64. The replacement must have exactly 16 digits, or the text is no
  // longer 80 long and tests the byte count instead.
  text.replace(16 * index, 16, word);
  return text;
}

TEST(Digest, TextForm) {
  using Kind = DigestError::Kind;
  struct Case {
    std::string name;
    std::string text;
    std::optional<Digest> digest;  // the result, or an error of `kind`
    Kind kind = Kind::kHexDecoding;
    std::string message;
  };
  std::string bad_char = kZeros;
  // Digit 57 falls inside word 3, so the decoder has to get well into the text before it fails.
  bad_char[57] = 'g';
  // Words are written low byte first. With p = 0xffffffff00000001, the text of p is
  // 01000000ffffffff and that of p - 1 is 00000000ffffffff. Odd lengths fail in the hexadecimal
  // decoder, before bytes are counted, while 78 and 82 digits decode cleanly to 39 and 41 bytes
  // and fail on the count. In the last case words 1 and 3 are both too large, and the error must
  // name word 1, which holds p + 1.
  const Case kCases[] = {
      {"zeros", kZeros, Digest{}, Kind::kHexDecoding, ""},
      {"little-endian words", with_word(0, "0100000000000000"), digest_of({1, 0, 0, 0, 0}),
       Kind::kHexDecoding, ""},
      {"last word", with_word(4, "efcdab8967452301"),
       digest_of({0, 0, 0, 0, 0x0123'4567'89AB'CDEF}), Kind::kHexDecoding, ""},
      {"upper case", with_word(4, "EFCDAB8967452301"),
       digest_of({0, 0, 0, 0, 0x0123'4567'89AB'CDEF}), Kind::kHexDecoding, ""},
      {"largest canonical word", with_word(2, "00000000ffffffff"), digest_of({0, 0, kP - 1, 0, 0}),
       Kind::kHexDecoding, ""},
      {"79 digits",
       std::string(79, '0'),
       {},
       Kind::kHexDecoding,
       "hex decoding error: Odd number of digits"},
      {"81 digits",
       std::string(81, '0'),
       {},
       Kind::kHexDecoding,
       "hex decoding error: Odd number of digits"},
      {"bad character",
       bad_char,
       {},
       Kind::kHexDecoding,
       "hex decoding error: Invalid character 'g' at position 57"},
      {"0x prefix",
       "0x" + std::string(78, '0'),
       {},
       Kind::kHexDecoding,
       "hex decoding error: Invalid character 'x' at position 1"},
      {"78 digits",
       std::string(78, '0'),
       {},
       Kind::kByteCount,
       "digest error: expected 40 bytes, got 39"},
      {"82 digits",
       std::string(82, '0'),
       {},
       Kind::kByteCount,
       "digest error: expected 40 bytes, got 41"},
      {"empty", "", {}, Kind::kByteCount, "digest error: expected 40 bytes, got 0"},
      {"word p",
       with_word(0, "01000000ffffffff"),
       {},
       Kind::kNotCanonical,
       "digest error: 18446744069414584321 is not a canonical field value"},
      {"first bad word reported",
       with_word(3, "ffffffffffffffff").replace(16 * 1, 16, "02000000ffffffff"),
       {},
       Kind::kNotCanonical,
       "digest error: 18446744069414584322 is not a canonical field value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = Digest::try_from_hex(c.text);
    // A row with a digest expects success, and its kind and message are not looked at.
    if (c.digest) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(*r, *c.digest);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message, c.message);
  }
  // The structured fields are checked apart from the messages, since callers can read them without
  // parsing text. The index counts digits from 0, so the x of a 0x prefix is at 1.
  const auto odd = Digest::try_from_hex("0x" + std::string(78, '0'));
  EXPECT_EQ(odd.error().hex.index, 1u);
  EXPECT_EQ(odd.error().hex.character, 'x');
  EXPECT_EQ(Digest::try_from_hex(std::string(78, '0')).error().byte_count, 39u);
  EXPECT_EQ(Digest::try_from_hex(with_word(0, "01000000ffffffff")).error().word, kP);
}

TEST(Digest, TextRoundTrip) {
  std::mt19937_64 rng(3);
  EXPECT_EQ(digest_of({1, 0, 0, 0, 0}).to_hex(), "01" + std::string(78, '0'));
  EXPECT_EQ(digest_of({0, 0, 0, 0, 0x0123'4567'89AB'CDEF}).to_hex(),
            with_word(4, "efcdab8967452301"));
  for (int i = 0; i < 100; ++i) {
    const Digest d = random_digest(rng);
    // Comparing the expected object with a plain digest fails on an error as well as on a wrong
    // value, so no separate has_value() check is needed.
    EXPECT_EQ(Digest::try_from_hex(d.to_hex()), d);
  }
}

TEST(Digest, JsonReaders) {
  struct Case {
    nlohmann::json value;
    std::optional<Digest> digest;
    std::string message;
  };
  // The rows cover both stages of the reader: strings reach the text decoder and get one of its
  // two short phrases, while other JSON types are turned away earlier with a message naming what
  // was found. An array or object holding a valid digest text is still refused.
  const Case kCases[] = {
      {with_word(0, "0100000000000000"), digest_of({1, 0, 0, 0, 0}), ""},
      {std::string(79, '0'), {}, "hex decoding error"},
      {"0x" + std::string(78, '0'), {}, "hex decoding error"},
      {std::string(78, '0'), {}, "digest error"},
      {with_word(0, "01000000ffffffff"), {}, "digest error"},
      {5, {}, "invalid type: integer `5`, expected a string"},
      {-3, {}, "invalid type: integer `-3`, expected a string"},
      {1.5, {}, "invalid type: floating point `1.5`, expected a string"},
      {true, {}, "invalid type: boolean `true`, expected a string"},
      {nullptr, {}, "invalid type: null, expected a string"},
      {nlohmann::json::array({kZeros}), {}, "invalid type: sequence, expected a string"},
      {nlohmann::json::object({{"d", kZeros}}), {}, "invalid type: map, expected a string"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.dump());
    // Both entry points must give the same result for the same value, errors included.
    for (const auto& reader : {decode_digest_json_map_value, decode_digest_json_seq_element}) {
      const auto r = reader(c.value);
      if (c.digest) {
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, *c.digest);
      } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.message);
      }
    }
  }
}

TEST(Digest, BinaryForm) {
  std::mt19937_64 rng(5);
  const Digest d = random_digest(rng);
  BinaryWriter w;
  encode_digest_binary(d, w);
  ASSERT_EQ(w.bytes().size(), 40u);
  // The text form is defined as the hexadecimal of these bytes, so a change of byte order in just
  // one of them fails here.
  EXPECT_EQ(hex_encode(w.bytes()), d.to_hex());
  {
    BinaryReader r(w.bytes());
    EXPECT_EQ(decode_digest_binary(r), d);
    EXPECT_EQ(r.remaining(), 0u);
  }
  // Every truncation fails and consumes nothing.
  for (std::size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(testing::Message() << n << " bytes");
    BinaryReader r(std::span(w.bytes()).first(n));
    EXPECT_EQ(decode_digest_binary(r), tl::unexpected(unexpected_end()));
    // An unmoved position shows that the reader does not take the whole words that are present,
    // such as the four in 39 bytes.
    EXPECT_EQ(r.position(), 0u);
  }
  // Words of p or more are reduced, not refused (the text form refuses them).
  const auto big = hex_decode(with_word(0, "01000000ffffffff").replace(16, 16, "ffffffffffffffff"));
  BinaryReader r(*big);
  // Word 0 is p and becomes 0. Word 1 is 2^64 - 1, and taking away p = 2^64 - 2^32 + 1 leaves 2^32
  // - 2 = 4294967294.
  EXPECT_EQ(decode_digest_binary(r), digest_of({0, 4294967294u, 0, 0, 0}));
}

TEST(Digest, BinaryListItems) {
  std::mt19937_64 rng(7);
  const std::vector<Digest> digests = {random_digest(rng), random_digest(rng)};
  BinaryWriter w;
  // The list reader does not read a count itself, so the count goes in front and is read back
  // separately below.
  w.put_len(digests.size());
  for (const Digest& d : digests) encode_digest_binary(d, w);
  w.put_u8(0xAB);  // a following value is left alone

  BinaryReader r(w.bytes());
  std::size_t items_left = *r.len(40);
  std::vector<Digest> read;
  while (true) {
    const auto item = decode_digest_list_item_binary(r, items_left);
    // An assertion that ends the test is needed here, because the next line dereferences the item
    // and the loop would not stop on a repeated error.
    ASSERT_TRUE(item.has_value());
    if (!*item) break;
    read.push_back(**item);
  }
  EXPECT_EQ(read, digests);
  // The byte left over is the 0xAB: the call that reports the end must not touch the input.
  EXPECT_EQ(r.remaining(), 1u);

  // Cuts the input one byte short: 8 bytes of count, one whole digest of 40, and 39 bytes of the
  // second.
  BinaryReader short_input(std::span(w.bytes()).first(8 + 40 + 39));
  items_left = *short_input.len(0);
  EXPECT_TRUE(decode_digest_list_item_binary(short_input, items_left).has_value());
  EXPECT_EQ(decode_digest_list_item_binary(short_input, items_left),
            tl::unexpected(unexpected_end()));
  // The first read took the count from 2 to 1, and the failed second read must not lower it
  // further.
  EXPECT_EQ(items_left, 1u);
}

TEST(Digest, DebugText) {
  EXPECT_EQ(Digest{}.debug_string(),
            "Digest([BFieldElement(0), BFieldElement(0), BFieldElement(0), BFieldElement(0), "
            "BFieldElement(0)])");
  const Digest d = digest_of({1, 2, 255, kP - 1, 0});
  EXPECT_EQ(d.debug_string(),
            "Digest([BFieldElement(1), BFieldElement(2), BFieldElement(255), "
            "BFieldElement(18446744069414584320), BFieldElement(0)])");
  // Each element prints over three lines of its own, so its number ends up 12 spaces in: 8 from
  // the digest and 4 from the element.
  EXPECT_EQ(d.debug_string({.pretty = true}),
            "Digest(\n"
            "    [\n"
            "        BFieldElement(\n            1,\n        ),\n"
            "        BFieldElement(\n            2,\n        ),\n"
            "        BFieldElement(\n            255,\n        ),\n"
            "        BFieldElement(\n            18446744069414584320,\n        ),\n"
            "        BFieldElement(\n            0,\n        ),\n"
            "    ],\n"
            ")");
  // The style is passed on to the elements, so the radix changes the numbers and nothing around
  // them: 255 prints as ff.
  EXPECT_EQ(digest_of({255, 0, 0, 0, 0}).debug_string({.radix = math::IntRadix::kLowerHex}),
            "Digest([BFieldElement(ff), BFieldElement(0), BFieldElement(0), BFieldElement(0), "
            "BFieldElement(0)])");
}

TEST(Digest, EqualityAndHash) {
  std::mt19937_64 rng(9);
  std::unordered_set<Digest> set;
  for (int i = 0; i < 100; ++i) set.insert(random_digest(rng));
  // The set drops duplicates by equality, so two digests that merely share a hash would still
  // count as two.
  EXPECT_EQ(set.size(), 100u);
  Digest a = digest_of({1, 2, 3, 4, 5});
  Digest b = a;
  EXPECT_EQ(a, b);
  // Unordered containers need equal digests to hash alike.
  EXPECT_EQ(std::hash<Digest>{}(a), std::hash<Digest>{}(b));
  // Changing the last element alone shows that the comparison reaches the end of the array. The
  // hashes are not compared, since unequal digests may collide.
  b.values[4] = BFieldElement(6);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace lumera::tip5
