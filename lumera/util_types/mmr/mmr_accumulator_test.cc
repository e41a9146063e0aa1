/*
 * Fixes the accumulator's digest and its three encodings: field elements, bytes and JSON. Bagging
 * is compared with a pinned digest and with hand-written chains of pair hashes. The encodings are
 * tested by round trips or known layouts, then by cutting, corrupting or extending valid input.
 * The forms differ on surplus data: the field-element codec rejects it, while the byte reader
 * leaves it for its caller.
 */
#include "lumera/util_types/mmr/mmr_accumulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lumera/json.h"
#include "lumera/tip5/tip5.h"

namespace lumera::util_types::mmr {
namespace {

using math::BFieldElement;
using tip5::Digest;
using tip5::Tip5;
using Json = nlohmann::json;

Digest digest(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
  return Digest{
      {BFieldElement(a), BFieldElement(b), BFieldElement(c), BFieldElement(d), BFieldElement(e)}};
}

// Two arbitrary distinct peaks.
const Digest kP0 = digest(11, 12, 13, 14, 15);
// The last element is the largest canonical field value, so the encodings are also tested at the
// top of the range.
const Digest kP1 = digest(21, 22, 23, 24, BFieldElement::kP - 1);

TEST(MmrAccumulator, BagOfNothingIsTheKnownDigest) {
  const Digest bag = MmrAccumulator{0, {}}.bag_peaks();
  // The pinned value would expose a change in the hash itself, which the comparison below cannot
  // do because both of its sides use Tip5.
  EXPECT_EQ(bag, digest(941080798860502477ull, 5295886365985465639ull, 14728839126885177993ull,
                        10358449902914633406ull, 14220746792122877272ull));
  EXPECT_EQ(bag, Tip5::hash_pair(Digest{}, Digest{}));
}

// Without peaks the bag is the hash of the leaf count's two codec limbs and eight zeros,
// which is the pair hash of (lo, hi, 0, 0, 0) and the zero digest.
TEST(MmrAccumulator, BagHashesTheLeafCountSplit) {
  struct Case {
    uint64_t leaf_count, lo, hi;
  };
  // 2^40 + 3 splits into low half 3 and high half 2^40 / 2^32 = 256. The largest u64 gives 2^32 -
  // 1 in both halves.
  const Case kCases[] = {
      {0, 0, 0}, {7, 7, 0}, {(1ull << 40) + 3, 3, 256}, {~0ull, 4294967295ull, 4294967295ull}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "leaf_count=" << c.leaf_count);
    EXPECT_EQ(math::encode(c.leaf_count),
              (std::vector<BFieldElement>{BFieldElement(c.lo), BFieldElement(c.hi)}));
    EXPECT_EQ(bag_peaks(MmrAccumulator{c.leaf_count, {}}),
              Tip5::hash_pair(digest(c.lo, c.hi, 0, 0, 0), Digest{}));
  }
}

TEST(MmrAccumulator, BagFoldsPeaksFromTheLast) {
  // The starting value of the fold, before a peak is added. With peaks kP0 and kP1, kP1 is hashed
  // with it first and kP0 goes outermost, always as the left input.
  const Digest leaf_count_only = MmrAccumulator{3, {}}.bag_peaks();
  EXPECT_EQ(MmrAccumulator({3, {kP1}}).bag_peaks(), Tip5::hash_pair(kP1, leaf_count_only));
  const Digest two = MmrAccumulator({3, {kP0, kP1}}).bag_peaks();
  EXPECT_EQ(two, Tip5::hash_pair(kP0, Tip5::hash_pair(kP1, leaf_count_only)));
  // Swapping the peaks, or keeping them and changing only the leaf count, must give another
  // digest.
  EXPECT_NE(two, MmrAccumulator({3, {kP1, kP0}}).bag_peaks());
  EXPECT_NE(two, MmrAccumulator({2, {kP0, kP1}}).bag_peaks());
  // A peak count that does not match the leaf count still bags.
  EXPECT_EQ(MmrAccumulator({4, {kP0, kP1}}).bag_peaks(),
            Tip5::hash_pair(kP0, Tip5::hash_pair(kP1, MmrAccumulator{4, {}}.bag_peaks())));
}

TEST(MmrAccumulator, CodecIsStrict) {
  // The 14 elements are: index 0 the length of the peaks field, 11; index 1 the peak count, 2;
  // indices 2 to 11 the two digests; indices 12 and 13 the low and high halves of the leaf count.
  // The length is 11 because it covers the count and 2 * 5 digest elements.
  const std::vector<BFieldElement> encoded = math::encode(MmrAccumulator{3, {kP0, kP1}});
  ASSERT_EQ(encoded.size(), 14u);
  for (std::size_t n = 0; n < encoded.size(); ++n) {
    EXPECT_FALSE(math::decode<MmrAccumulator>(std::span(encoded).first(n))) << "prefix " << n;
  }
  struct Case {
    const char* name;
    std::size_t index;
    uint64_t value;
  };
  // Each case changes one element and keeps the total at 14, so the decoder must notice the
  // contradiction itself. The lengths 10 and 12 surround the correct 11, and 2^32 is the first
  // value too large for a 32-bit half.
  const Case kCorruptions[] = {{"length indicator one short", 0, 10},
                               {"length indicator one long", 0, 12},
                               {"peak count above the digests", 1, 3},
                               {"peak count below the digests", 1, 1},
                               {"leaf count low limb of 2^32", 12, 1ull << 32},
                               {"leaf count high limb of 2^32", 13, 1ull << 32}};
  for (const Case& c : kCorruptions) {
    SCOPED_TRACE(c.name);
    std::vector<BFieldElement> bad = encoded;
    bad[c.index] = BFieldElement(c.value);
    EXPECT_FALSE(math::decode<MmrAccumulator>(bad).has_value());
  }
  std::vector<BFieldElement> longer = encoded;
  longer.emplace_back(0);
  EXPECT_FALSE(math::decode<MmrAccumulator>(longer).has_value());
}

// Writes the least significant byte first: 2^32 + 1 becomes 1, 0, 0, 0, 1, 0, 0, 0. Built by hand
// so that the expected bytes do not depend on BinaryWriter.
std::vector<uint8_t> le64(uint64_t v) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(MmrAccumulator, BinaryForm) {
  // This leaf count has a set bit in both 32-bit halves, so dropping or swapping a half would
  // show.
  const MmrAccumulator acc{(1ull << 32) + 1, {kP0, kP1}};
  BinaryWriter w;
  acc.encode_binary(w);
  std::vector<uint8_t> expected = le64((1ull << 32) + 1);
  for (uint8_t b : le64(2)) expected.push_back(b);
  for (const Digest& d : {kP0, kP1}) {
    for (BFieldElement e : d.values) {
      for (uint8_t b : le64(e.value())) expected.push_back(b);
    }
  }
  ASSERT_EQ(w.bytes(), expected);

  std::vector<uint8_t> with_tail = expected;
  with_tail.push_back(0xAB);
  BinaryReader r(with_tail);
  const auto decoded = MmrAccumulator::decode_binary(r);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, acc);
  EXPECT_EQ(r.remaining(), 1u);

  // The full record has 8 + 8 + 2 * 40 = 96 bytes. Each shorter prefix must fail with the same
  // error, whether it ends inside the leaf count, the peak count or a digest.
  for (std::size_t n = 0; n < expected.size(); ++n) {
    BinaryReader short_reader{std::span<const uint8_t>(expected).first(n)};
    const auto failed = MmrAccumulator::decode_binary(short_reader);
    ASSERT_FALSE(failed.has_value()) << "prefix " << n;
    EXPECT_EQ(failed.error(), unexpected_end());
  }
}

TEST(MmrAccumulator, BinaryHugePeakCountFailsBeforeReserving) {
  std::vector<uint8_t> bytes = le64(1);
  // The count is 2^63 - 1, while the 40 bytes added below hold a single peak. Multiplying this
  // count by 40 overflows 64 bits, and reserving for it would throw instead of returning an error.
  for (uint8_t b : le64(~0ull / 2)) bytes.push_back(b);
  bytes.resize(bytes.size() + 40);
  BinaryReader r(bytes);
  const auto failed = MmrAccumulator::decode_binary(r);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), unexpected_end());
}

TEST(MmrAccumulator, JsonForms) {
  const std::string p0 = kP0.to_hex();
  const std::string p1 = kP1.to_hex();
  // The largest u64 cannot be held by a signed 64-bit integer or exactly by a double, so the
  // reader must keep it as an unsigned integer.
  const MmrAccumulator expected{18446744073709551615ull, {kP0, kP1}};
  const std::string kTexts[] = {
      R"({"leaf_count": 18446744073709551615, "peaks": [")" + p0 + R"(", ")" + p1 + R"("]})",
      R"({"peaks": [")" + p0 + R"(", ")" + p1 +
          R"("], "other": null, "leaf_count": 18446744073709551615})",
      R"([18446744073709551615, [")" + p0 + R"(", ")" + p1 + R"("]])",
      // A repeated member counts once, with its last value.
      R"({"leaf_count": "bad", "peaks": [], "leaf_count": 18446744073709551615, "peaks": [")" + p0 +
          R"(", ")" + p1 + R"("]})",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    const auto acc = MmrAccumulator::from_json(Json::parse(text));
    ASSERT_TRUE(acc.has_value()) << acc.error();
    EXPECT_EQ(*acc, expected);
  }
  // The record reader's parser sees the repeat.
  const auto repeated = parse_json(R"({"leaf_count": 1, "peaks": [], "leaf_count": 1})");
  // This text goes through parse_json, which keeps the repetition visible even though both values
  // agree; Json::parse above had already merged the members.
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(MmrAccumulator::from_json(*repeated).error(), "duplicate field `leaf_count`");
  const auto empty = MmrAccumulator::from_json(Json::parse(R"({"leaf_count": 0, "peaks": []})"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, MmrAccumulator{});
}

TEST(MmrAccumulator, JsonErrors) {
  const std::string zero = Digest{}.to_hex();
  struct Case {
    std::string text, message;
  };
  // Where two members are wrong, the leaf count is reported first, as in ["1", 2]. The text "00"
  // is valid hex but too short for a digest, whereas "0x" is not hex at all; the zero digest
  // before it shows that later list entries are checked too.
  const Case kCases[] = {
      {"null", "invalid type: null, expected struct MmrAccumulator"},
      {"5", "invalid type: integer `5`, expected struct MmrAccumulator"},
      {R"("x")", R"(invalid type: string "x", expected struct MmrAccumulator)"},
      {"[]", "invalid length 0, expected struct MmrAccumulator with 2 elements"},
      {"[3]", "invalid length 1, expected struct MmrAccumulator with 2 elements"},
      {"[3, [], 1]", "invalid length 3, expected fewer elements in array"},
      {R"({"peaks": []})", "missing field `leaf_count`"},
      {R"({"leaf_count": 1})", "missing field `peaks`"},
      {R"({"leaf_count": -1, "peaks": []})", "invalid value: integer `-1`, expected u64"},
      {R"({"leaf_count": 1.5, "peaks": []})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"leaf_count": "1", "peaks": []})", R"(invalid type: string "1", expected u64)"},
      {R"(["1", 2])", R"(invalid type: string "1", expected u64)"},
      {R"({"leaf_count": 1, "peaks": {}})", "invalid type: map, expected a sequence"},
      {R"({"leaf_count": 1, "peaks": [5]})", "invalid type: integer `5`, expected a string"},
      {R"({"leaf_count": 1, "peaks": ["00"]})", "digest error"},
      {R"({"leaf_count": 1, "peaks": [")" + zero + R"(", "0x"]})", "hex decoding error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto acc = MmrAccumulator::from_json(Json::parse(c.text));
    ASSERT_FALSE(acc.has_value());
    EXPECT_EQ(acc.error(), c.message);
  }
}

}  // namespace
}  // namespace lumera::util_types::mmr
