/*
 * Pins the codec's element layout and its refusals with hand-written sequences. Encoding rows are
 * type-erased by make_case, so that one loop can check encode, strict decode and static length for
 * many types; refusal rows do the same for errors through decoder(). Local record types get their
 * codecs through specialisations placed between two anonymous namespaces, ahead of the tests that
 * use them. Random nested records then cover round trips, truncation and extension, and a last
 * test reads two values from one span.
 */
#include "lumera/math/b_field_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "lumera/util_types/mmr/mmr_accumulator.h"

namespace lumera::math {
namespace {

using Kind = BFieldCodecError::Kind;
using u128 = unsigned __int128;
using i128 = __int128;
using Elements = std::vector<BFieldElement>;
using tip5::Digest;
using util_types::mmr::MmrAccumulator;

// The largest value a 32-bit limb may hold; the refusal table uses 2^32, one above it, as the
// smallest value to be rejected.
constexpr uint64_t kU32Max = 0xFFFF'FFFFull;
constexpr uint64_t kP = BFieldElement::kP;

Elements elements(std::initializer_list<uint64_t> values) {
  Elements out;
  for (uint64_t v : values) out.emplace_back(v);
  return out;
}

// Joins the parts in argument order and adds no count or length, so a table row has to spell out
// its prefixes itself.
Elements concat(std::initializer_list<Elements> parts) {
  Elements out;
  for (const Elements& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Five consecutive values starting at `first`: digest(11) holds 11, 12, 13, 14, 15. Since they all
// differ, a swapped or dropped element shows up in a comparison.
Digest digest(uint64_t first) {
  return Digest{{BFieldElement(first), BFieldElement(first + 1), BFieldElement(first + 2),
                 BFieldElement(first + 3), BFieldElement(first + 4)}};
}

// The example record: a static field declared before a variable-size one.
struct HashAndItems {
  Digest hash{};
  Elements items;
  // Memberwise equality is what make_case relies on to compare a decoded record with the original.
  friend bool operator==(const HashAndItems&, const HashAndItems&) = default;
};

// A record of static fields only, and one that nests records, lists and options.
struct Point {
  // The two fields have different widths, one element for x and two for y, so an encoding in the
  // wrong field order cannot look right: Point{7, (3 << 32) | 4} gives 4, 3 for y and then 7 for
  // x.
  uint32_t x = 0;
  uint64_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Fields are written in reverse, so an encoding starts with flag. That one is bare because bool
// has a static length; rows, extra and points each follow behind a length.
struct Nested {
  std::vector<Point> points;
  std::optional<HashAndItems> extra;
  std::vector<std::vector<uint64_t>> rows;
  bool flag = false;
  friend bool operator==(const Nested&, const Nested&) = default;
};

}  // namespace

// An explicit specialisation may not be declared in a namespace nested inside the template's own,
// so the anonymous namespace is closed here and reopened below. Each one must also come before the
// first use that would instantiate the codec for its type.
template <>
struct BFieldCodec<HashAndItems>
    : BFieldCodecRecord<HashAndItems, &HashAndItems::hash, &HashAndItems::items> {};
template <>
struct BFieldCodec<Point> : BFieldCodecRecord<Point, &Point::x, &Point::y> {};
template <>
struct BFieldCodec<Nested>
    : BFieldCodecRecord<Nested, &Nested::points, &Nested::extra, &Nested::rows, &Nested::flag> {};

namespace {

// One row of the encoding table: checks encode, strict decode and static_length of a value.
struct EncodingCase {
  std::string name;
  Elements expected;
  std::function<Elements()> encode_value;
  // Runs the strict decoder, so it is false both for a refused input and for one that decodes to
  // another value.
  std::function<bool(const Elements&)> decodes_to_value;
  std::optional<std::size_t> static_len;
};

template <BFieldCodecable T>
EncodingCase make_case(std::string name, T value, Elements expected) {
  // Both lambdas capture their own copy of `value`, since the parameter is gone by the time the
  // table loop calls them.
  return {std::move(name), std::move(expected), [value] { return encode(value); },
          [value](const Elements& in) {
            auto decoded = decode<T>(in);
            // has_value() is tested first because dereferencing a tl::expected that holds an error
            // is undefined.
            return decoded.has_value() && *decoded == value;
          },
          static_length<T>()};
}

TEST(BFieldCodec, EncodingTable) {
  // The elements of digest(11) and digest(21) written out by hand, so the expected sequences do
  // not depend on the digest() helper.
  const Elements d = concat({elements({11, 12, 13, 14, 15})});
  const Elements e = concat({elements({21, 22, 23, 24, 25})});
  // In the list-of-lists row, 2 counts the items, then 2, 1, 5 is a length with a one-item list,
  // and 1, 0 a length with an empty one. In the Nested row, flag is 1; rows has length 5: one row,
  // of length 3, holding one u64 as 3, 0; extra has length 1 and the tag 0; points has length 4:
  // one point, y as 2, 0 before x as 1. The MMR row with two digests starts with 11, which is the
  // count plus 2 * 5 elements, and 2^40 + 3 splits into the limbs 3 and 256.
  const EncodingCase kCases[] = {
      make_case("empty list of elements", Elements{}, elements({0})),
      make_case("empty list of u64", std::vector<uint64_t>{}, elements({0})),
      make_case("empty list of lists", std::vector<Elements>{}, elements({0})),
      make_case("list [a, b]", elements({7, kP - 1}), elements({2, 7, kP - 1})),
      make_case("list of two digests", std::vector<Digest>{digest(11), digest(21)},
                concat({elements({2}), d, e})),
      make_case("list of x-field elements",
                std::vector<XFieldElement>{{BFieldElement(1), BFieldElement(2), BFieldElement(3)}},
                elements({1, 1, 2, 3})),
      make_case("list of lists counts items", std::vector<Elements>{elements({5}), {}},
                elements({2, 2, 1, 5, 1, 0})),
      make_case("list of bools", std::vector<bool>{true, false}, elements({2, 1, 0})),
      make_case("u32 max", uint32_t{0xFFFF'FFFF}, elements({kU32Max})),
      make_case("u64 2^32 + 5", uint64_t{(1ull << 32) + 5}, elements({5, 1})),
      make_case("u64 max", ~uint64_t{0}, elements({kU32Max, kU32Max})),
      make_case("u128 1", u128{1}, elements({1, 0, 0, 0})),
      make_case("u128 limbs", (u128{0x0102'0304'0506'0708ull} << 64) | 0x090A'0B0C'0D0E'0F10ull,
                elements({0x0D0E'0F10, 0x090A'0B0C, 0x0506'0708, 0x0102'0304})),
      make_case("i128 -1", i128{-1}, elements({kU32Max, kU32Max, kU32Max, kU32Max})),
      make_case("i128 min", static_cast<i128>(u128{1} << 127), elements({0, 0, 0, 0x8000'0000})),
      make_case("bool false", false, elements({0})),
      make_case("bool true", true, elements({1})),
      make_case("x-field element",
                XFieldElement(BFieldElement(4), BFieldElement(5), BFieldElement(kP - 1)),
                elements({4, 5, kP - 1})),
      make_case("absent option", std::optional<u128>(), elements({0})),
      make_case("present u128 0", std::optional<u128>(u128{0}), elements({1, 0, 0, 0, 0})),
      make_case("present list", std::optional<Elements>(elements({9})), elements({1, 1, 9})),
      make_case("array of u64", std::array<uint64_t, 2>{1, 1ull << 32}, elements({1, 0, 0, 1})),
      make_case("record (d, [7, 9])", HashAndItems{digest(11), elements({7, 9})},
                concat({elements({3, 2, 7, 9}), d})),
      make_case("static record, fields reversed", Point{7, (3ull << 32) | 4}, elements({4, 3, 7})),
      make_case("pair, second first", std::pair<uint32_t, Elements>{5, elements({8})},
                elements({2, 1, 8, 5})),
      make_case("tuple", std::tuple<bool, uint64_t, Elements>{true, 6, {}},
                elements({1, 0, 6, 0, 1})),
      make_case("optional record field behind its length",
                Nested{{Point{1, 2}}, std::nullopt, {{3}}, true},
                elements({/*flag*/ 1, /*rows*/ 5, 1, 3, 1, 3, 0, /*extra*/ 1, 0,
                          /*points*/ 4, 1, 2, 0, 1})),
      make_case("digest", digest(11), d),
      make_case("MMR {0, []}", MmrAccumulator{}, elements({1, 0, 0, 0})),
      make_case("MMR {3, [d, e]}", MmrAccumulator{3, {digest(11), digest(21)}},
                concat({elements({11, 2}), d, e, elements({3, 0})})),
      make_case("MMR leaf count 2^40 + 3", MmrAccumulator{(1ull << 40) + 3, {}},
                elements({1, 0, 3, 256})),
      make_case("variant with a static payload", std::variant<std::monostate, uint64_t>(7ull),
                elements({1, 7, 0})),
      make_case("variant with a list payload", std::variant<Elements, uint32_t>(elements({4})),
                elements({0, 2, 1, 4})),
  };
  for (const EncodingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode_value(), c.expected);
    // Decodes the hand-written sequence and not the output of encode, so matching mistakes in
    // encoder and decoder cannot cancel out.
    EXPECT_TRUE(c.decodes_to_value(c.expected));
    // Types without a static length, such as lists and options, have nothing to compare here.
    if (c.static_len.has_value()) {
      EXPECT_EQ(*c.static_len, c.expected.size());
    }
  }
}

TEST(BFieldCodec, StaticLengths) {
  EXPECT_EQ(static_length<BFieldElement>(), 1u);
  EXPECT_EQ(static_length<XFieldElement>(), 3u);
  EXPECT_EQ(static_length<bool>(), 1u);
  EXPECT_EQ(static_length<Digest>(), 5u);
  // None, because the accumulator's encoding contains a list, whose size depends on the value.
  EXPECT_EQ(static_length<MmrAccumulator>(), std::nullopt);
  EXPECT_EQ(static_length<uint32_t>(), 1u);
  EXPECT_EQ(static_length<uint64_t>(), 2u);
  EXPECT_EQ(static_length<u128>(), 4u);
  EXPECT_EQ(static_length<i128>(), 4u);
  // 4 items of 3 elements. The extra parentheses keep the preprocessor from splitting the macro
  // argument at the comma between the template arguments.
  EXPECT_EQ((static_length<std::array<XFieldElement, 4>>()), 12u);
  EXPECT_EQ(static_length<Point>(), 3u);
  // 2 for the u64 plus 5 for the digest; both are static, so neither gets a length prefix.
  EXPECT_EQ((static_length<std::pair<uint64_t, Digest>>()), 7u);
  // Both alternatives take 2 elements, so the total is 1 for the index plus 2.
  EXPECT_EQ((static_length<std::variant<uint64_t, std::array<uint32_t, 2>>>()), 3u);
  EXPECT_EQ(static_length<Elements>(), std::nullopt);
  // None even for a static payload: an absent value takes 1 element and a present u32 takes 2.
  EXPECT_EQ(static_length<std::optional<uint32_t>>(), std::nullopt);
  EXPECT_EQ(static_length<HashAndItems>(), std::nullopt);
  // The alternatives take 2 and 1 elements. Both are static but unequal, so the variant as a whole
  // has no fixed size.
  EXPECT_EQ((static_length<std::variant<uint64_t, uint32_t>>()), std::nullopt);
}

// Unlike the std::vector codec, this function writes no item count, so the output is just the
// items.
TEST(BFieldCodec, EncodeListConcatenatesItems) {
  const std::vector<uint32_t> u32s = {1, 2};
  EXPECT_EQ(bfield_codec_encode_list(std::span<const uint32_t>(u32s)), elements({1, 2}));
  const Elements bs = elements({kP - 1, 0});
  EXPECT_EQ(bfield_codec_encode_list(std::span<const BFieldElement>(bs)), bs);
  const std::vector<Digest> ds = {digest(1), digest(6)};
  EXPECT_EQ(bfield_codec_encode_list(std::span<const Digest>(ds)),
            elements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // A base element becomes an extension element with two zero coefficients, hence 1, 0, 0 and 2,
  // 0, 0 below.
  const std::vector<XFieldElement> xs = {XFieldElement(BFieldElement(1)),
                                         XFieldElement(BFieldElement(2))};
  EXPECT_EQ(bfield_codec_encode_list(std::span<const XFieldElement>(xs)),
            elements({1, 0, 0, 2, 0, 0}));
  // The two-argument overload appends; the 99 already in `out` must survive in front.
  Elements out = elements({99});
  bfield_codec_encode_list(std::span<const uint32_t>(u32s), out);
  EXPECT_EQ(out, elements({99, 1, 2}));
}

// One row of the refusal table: a decoder and the input it must refuse with `kind`.
struct RefusalCase {
  std::string name;
  std::function<tl::expected<void, BFieldCodecError>(const Elements&)> decode_it;
  Elements input;
  Kind kind;
};

// Wraps the strict decoder of T and drops the decoded value, which gives decoders of different
// types one signature to share in the table.
template <BFieldCodecable T>
std::function<tl::expected<void, BFieldCodecError>(const Elements&)> decoder() {
  return [](const Elements& in) -> tl::expected<void, BFieldCodecError> {
    auto v = decode<T>(in);
    if (!v) return tl::unexpected(v.error());
    return {};
  };
}

TEST(BFieldCodec, StrictDecodingRefuses) {
  // As a count or length this dwarfs the input. The decoder must compare it with the remaining
  // elements before reserving memory, so these rows expect an ordinary error and not a failed
  // allocation.
  const uint64_t kHuge = 1ull << 62;
  // The expected kind depends on which check fires first. Two digests in six elements: 6 / 5 is 1,
  // and a count of 2 exceeds it, so the count is refused before an item is read. For 1, 3, 1, 5, 6
  // the item's length covers 1, 5, 6, its list ends after the 5, and the 6 is left over inside the
  // item. For 1, 1, 1, 5 the item body is the single element 1, a count with nothing behind it.
  // HashAndItems from 1, 0 reads an empty list first and then finds no digest.
  const RefusalCase kCases[] = {
      {"empty input for an element", decoder<BFieldElement>(), {}, Kind::kSequenceTooShort},
      {"two elements for one", decoder<BFieldElement>(), elements({1, 2}), Kind::kSequenceTooLong},
      {"short x-field element", decoder<XFieldElement>(), elements({1, 2}),
       Kind::kSequenceTooShort},
      {"digest from four elements", decoder<Digest>(), elements({1, 2, 3, 4}),
       Kind::kSequenceTooShort},
      {"digest from six elements", decoder<Digest>(), elements({1, 2, 3, 4, 5, 6}),
       Kind::kSequenceTooLong},
      {"u32 of 2^32", decoder<uint32_t>(), elements({1ull << 32}), Kind::kElementOutOfRange},
      {"u32 of p - 1", decoder<uint32_t>(), elements({kP - 1}), Kind::kElementOutOfRange},
      {"u64 high limb 2^32", decoder<uint64_t>(), elements({0, 1ull << 32}),
       Kind::kElementOutOfRange},
      {"u64 from one element", decoder<uint64_t>(), elements({5}), Kind::kSequenceTooShort},
      {"u128 from five elements", decoder<u128>(), elements({1, 0, 0, 0, 0}),
       Kind::kSequenceTooLong},
      {"u128 from three elements", decoder<u128>(), elements({1, 0, 0}), Kind::kSequenceTooShort},
      {"u128 with a limb of 2^32", decoder<u128>(), elements({0, 0, 1ull << 32, 0}),
       Kind::kElementOutOfRange},
      {"i128 with a limb of 2^32", decoder<i128>(), elements({1ull << 32, 0, 0, 0}),
       Kind::kElementOutOfRange},
      {"bool 2", decoder<bool>(), elements({2}), Kind::kElementOutOfRange},
      {"empty list input", decoder<Elements>(), {}, Kind::kSequenceTooShort},
      {"list count above the items", decoder<Elements>(), elements({3, 1, 2}),
       Kind::kCountExceedsInput},
      {"list count below the items", decoder<Elements>(), elements({1, 1, 2}),
       Kind::kSequenceTooLong},
      {"huge list count", decoder<Elements>(), elements({kHuge, 1}), Kind::kCountExceedsInput},
      {"huge count of static items", decoder<std::vector<Digest>>(), elements({kHuge, 1, 2}),
       Kind::kCountExceedsInput},
      {"count fits elements but not digests", decoder<std::vector<Digest>>(),
       elements({2, 1, 2, 3, 4, 5, 6}), Kind::kCountExceedsInput},
      {"huge count of variable items", decoder<std::vector<Elements>>(), elements({kHuge, 0}),
       Kind::kCountExceedsInput},
      {"huge item length", decoder<std::vector<Elements>>(), elements({1, kHuge, 0}),
       Kind::kLengthExceedsInput},
      {"item shorter than its length", decoder<std::vector<Elements>>(), elements({1, 3, 1, 5}),
       Kind::kLengthExceedsInput},
      {"item longer than its encoding", decoder<std::vector<Elements>>(), elements({1, 3, 1, 5, 6}),
       Kind::kSequenceTooLong},
      {"item length too small for its encoding", decoder<std::vector<Elements>>(),
       elements({1, 1, 1, 5}), Kind::kCountExceedsInput},
      {"option tag 2", decoder<std::optional<uint32_t>>(), elements({2, 0}),
       Kind::kInvalidDiscriminant},
      {"absent option with a payload", decoder<std::optional<uint32_t>>(), elements({0, 0}),
       Kind::kSequenceTooLong},
      {"present option without payload", decoder<std::optional<uint32_t>>(), elements({1}),
       Kind::kSequenceTooShort},
      {"array too short", decoder<std::array<uint32_t, 3>>(), elements({1, 2}),
       Kind::kSequenceTooShort},
      {"array limb out of range", decoder<std::array<uint32_t, 2>>(), elements({1, kP - 1}),
       Kind::kElementOutOfRange},
      {"record field length exceeds input", decoder<HashAndItems>(),
       elements({kHuge, 0, 1, 2, 3, 4}), Kind::kLengthExceedsInput},
      {"record without its static field", decoder<HashAndItems>(), elements({1, 0}),
       Kind::kSequenceTooShort},
      {"static record limb out of range", decoder<Point>(), elements({4, 3, 1ull << 32}),
       Kind::kElementOutOfRange},
      {"variant index out of range", decoder<std::variant<uint32_t, bool>>(), elements({2, 0}),
       Kind::kInvalidDiscriminant},
  };
  for (const RefusalCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = c.decode_it(c.input);
    // Fatal, because the next line calls error(), which needs a result without a value. A failure
    // here ends the test, so later rows do not run.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message();
  }
}

TEST(BFieldCodec, ErrorMessagesAreDistinct) {
  // The last three kinds share the value 9, so their texts must differ in wording and not just in
  // the number. The list is kept by hand: a new kind has to be added here to be covered.
  const BFieldCodecError kErrors[] = {
      {Kind::kSequenceTooShort, 0},       {Kind::kSequenceTooLong, 2},
      {Kind::kElementOutOfRange, 7},      {Kind::kInvalidDiscriminant, 3},
      {Kind::kLengthExceedsInput, 9},     {Kind::kCountExceedsInput, 9},
      {Kind::kTrailingZeroCoefficient, 9}};
  std::set<std::string> seen;
  // insert() reports false in `second` when the same text is already in the set.
  for (const BFieldCodecError& e : kErrors) EXPECT_TRUE(seen.insert(e.message()).second);
  // 2^32, the smallest value a u32 refuses, must be printed in full and not cut to 32 bits.
  EXPECT_EQ(BFieldCodecError({Kind::kElementOutOfRange, 4294967296}).message(),
            "element out of range: 4294967296");
}

// Draws 0 to 3 points, an `extra` about half the time with 0 to 3 items, and 0 to 2 rows of 0 to 2
// numbers, so empty lists at both levels turn up often. The data depends on the order of the rng()
// calls; reordering them changes what a given seed produces.
Nested random_nested(std::mt19937_64& rng) {
  auto below = [&rng](uint64_t n) { return rng() % n; };
  Nested v;
  // The bound is drawn once, in the initialiser. Counting down avoids drawing a new bound on each
  // pass.
  for (uint64_t i = below(4); i > 0; --i) {
    v.points.push_back({static_cast<uint32_t>(rng()), rng()});
  }
  if (below(2) == 1) {
    HashAndItems extra{digest(rng() % kP), {}};
    for (uint64_t i = below(4); i > 0; --i) extra.items.emplace_back(rng());
    v.extra = extra;
  }
  for (uint64_t i = below(3); i > 0; --i) {
    std::vector<uint64_t> row;
    for (uint64_t j = below(3); j > 0; --j) row.push_back(rng());
    v.rows.push_back(row);
  }
  v.flag = below(2) == 1;
  return v;
}

// A nested record survives the round trip, and no proper prefix or extension of its
// encoding decodes.
TEST(BFieldCodec, NestedRoundTripAndEveryTruncationFails) {
  // The fixed seed makes the records the same on each run, so the trial number in a failure
  // message is enough to reproduce it.
  std::mt19937_64 rng(20261221);
  for (int trial = 0; trial < 200; ++trial) {
    const Nested value = random_nested(rng);
    const Elements encoded = encode(value);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << encoded.size() << " elements");
    const auto decoded = decode<Nested>(encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, value);
    // Starts at the empty prefix and stops one element short of the whole. A cut leaves some
    // count, length or static field without the elements it announces, so decoding must fail
    // wherever the cut falls.
    for (std::size_t n = 0; n < encoded.size(); ++n) {
      EXPECT_FALSE(decode<Nested>(std::span(encoded).first(n)).has_value()) << "prefix " << n;
    }
    // The extra 0 changes nothing in the record before it, so decode_prefix still succeeds and it
    // is the strict decoder's left-over check that must refuse.
    Elements longer = encoded;
    longer.emplace_back(0);
    EXPECT_FALSE(decode<Nested>(longer).has_value());
  }
}

// A prefix decoder reads one value and leaves the rest for the next.
TEST(BFieldCodec, PrefixDecoderAdvancesPastOneValue) {
  // The list takes 2, 7, 9, its count and two items. The remaining 5, 1 are the low and high limbs
  // of a u64, giving 5 + 1 * 2^32.
  const Elements in = elements({2, 7, 9, 5, 1});
  // decode_prefix takes the span by reference and moves its start, so the second call continues
  // where the first stopped. The span only views `in`, which has to outlive it.
  std::span<const BFieldElement> rest(in);
  const auto list = BFieldCodec<Elements>::decode_prefix(rest);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, elements({7, 9}));
  const auto number = BFieldCodec<uint64_t>::decode_prefix(rest);
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(*number, (1ull << 32) + 5);
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace lumera::math
