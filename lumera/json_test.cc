/*
 * Checks the JSON layer from text to typed values, comparing error messages word for word because
 * the wording is part of the interface. Two local readers, read_entry and read_flag, stand for
 * real records and are fed through parsed, which reports a parse failure in the running test. The
 * cases cover repeated keys, agreement with the library's own parser, malformed text, integer
 * limits, both record forms and the order in which competing faults are reported.
 */
#include "lumera/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumera {
namespace {

// Two small records of the tests' own: a two-field one with a nested list and a one-field one.
struct Entry {
  uint32_t count = 0;
  std::vector<std::string> names;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The order count, names is also the order of the array form, so [7, ["a", "b"]] and the object
// with those keys give the same Entry. Swapping the two fields would change which fault is
// reported first.
JsonResult<Entry> read_entry(const Json& value) {
  auto fields = read_json_record(value, "Entry", JsonField{"count", read_json_u32},
                                 JsonField{"names", read_json_list(read_json_string)});
  if (!fields) return tl::unexpected(fields.error());
  auto& [count, names] = *fields;
  return Entry{count, std::move(names)};
}

// With a single field, this record reaches the singular wording "with 1 element".
JsonResult<bool> read_flag(const Json& value) {
  auto fields = read_json_record(value, "Flag", JsonField{"on", read_json_bool});
  if (!fields) return tl::unexpected(fields.error());
  return std::get<0>(*fields);
}

// Uses EXPECT because a fatal ASSERT needs a function returning void. The message is evaluated
// only on failure, so error() is not called on a good result; after a failure the caller goes on
// with JSON null.
Json parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error();
  return value.value_or(Json());
}

TEST(Json, ParseKeepsRepeatedKeysVisible) {
  // The second "a" is an array, so its marker is set when the array closes, while the second "c"
  // is a number and is marked at once.
  const Json v = parsed(R"({"a": 1, "b": {"c": [1, {"c": 2}], "c": 3}, "a": [4, 5], "d": 6})");
  EXPECT_TRUE(is_repeated_key_marker(v["a"]));
  // A key that follows a repeat must get its own value, which shows that the repeat flag does not
  // carry over.
  EXPECT_EQ(v["d"], 6);
  // The inner repeat is marked; the same key in a nested object is not a repeat.
  EXPECT_TRUE(is_repeated_key_marker(v["b"]["c"]));
  // Here "c" occurs three times in "e", with an object in the middle. The last occurrence finds
  // the marker already in place and must leave a marker, not the value 2.
  const Json inner = parsed(R"({"c": [1, {"c": 2}], "e": {"c": 1, "c": {"x": 1}, "c": 2}})");
  EXPECT_EQ(inner["c"][1]["c"], 2);
  EXPECT_TRUE(is_repeated_key_marker(inner["e"]["c"]));
  // Objects in one array are separate objects.
  const Json list = parsed(R"([{"k": 1}, {"k": 2}, {"k": {"k": 3}}])");
  EXPECT_EQ(list, Json::parse(R"([{"k": 1}, {"k": 2}, {"k": {"k": 3}}])"));

  // The three outcomes of a lookup: an error for a repeat, a pointer to the value, and a null
  // pointer without an error for an unknown key.
  EXPECT_EQ(json_member(v, "a").error(), "duplicate field `a`");
  EXPECT_EQ(*json_member(v, "d").value(), 6);
  EXPECT_EQ(json_member(v, "z").value(), nullptr);
  // An empty binary value without a subtype is not the marker.
  EXPECT_FALSE(is_repeated_key_marker(Json::binary({})));
}

TEST(Json, ParseAgreesWithTheLibraryOnValidText) {
  // No text here repeats a key, since the two parsers differ on purpose in that case.
  const char* kTexts[] = {
      "null",
      " true ",
      "-0",
      "18446744073709551615",
      "18446744073709551616",
      "-5",
      "1.5e3",
      R"("\u00e9\n")",
      "[]",
      "{}",
      R"({"z": [1, [2, [3]]], "a": {"b": null}})",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    // The library compares numbers by value across its number kinds, so this does not show which
    // kind was stored. The Unsigned test covers that through its messages.
    EXPECT_EQ(parsed(text), Json::parse(text));
  }
}

TEST(Json, ParseRefusesMalformedText) {
  // "[1] 2" and "01" begin with a complete value and fail on what follows it. "1e999" is well
  // formed but too large for a double, and must fail the same way.
  const char* kTexts[] = {"", "[1,]", "{\"a\" 1}", "[1] 2", "nul", "{\"a\": 1", "01", "1e999"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const auto v = parse_json(text);
    ASSERT_FALSE(v.has_value());
    EXPECT_FALSE(v.error().starts_with("[json.exception"));
    EXPECT_FALSE(v.error().empty());
  }
  // Pins one whole message: the column counts from 1, so the closing bracket of "[1,]" is at
  // column 4.
  EXPECT_EQ(parse_json("[1,]").error(),
            "parse error at line 1, column 4: syntax error while parsing value - unexpected "
            "']'; expected '[', '{', or a literal");
}

TEST(Json, DeepNestingNeedsNoRecursion) {
  const std::size_t kDepth = 200000;
  const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
  const auto v = parse_json(text);
  ASSERT_TRUE(v.has_value());
  // The outer array has one element, which is read as `count` before the missing second element is
  // noticed. The message names only the kind of value, so it stays short however deep the nesting
  // is.
  EXPECT_EQ(read_entry(*v).error(), "invalid type: sequence, expected u32");
}

TEST(Json, Unsigned) {
  // An empty optional means the read must fail with the error beside it; when the optional is set,
  // that error text is not looked at.
  struct Case {
    const char* text;
    std::optional<uint64_t> u64;
    std::string u64_error;
    std::optional<uint32_t> u32;
    std::string u32_error;
  };
  // The limits are tried on both sides: 4294967295 fits u32 and 4294967296 does not, while
  // 18446744073709551615 fits u64 and one more turns into floating point, which changes the frame
  // from invalid value to invalid type.
  const Case kCases[] = {
      {"0", 0, "", 0, ""},
      {"-0", 0, "", 0, ""},
      {"4294967295", 4294967295u, "", 4294967295u, ""},
      {"4294967296", 4294967296u, "", {}, "invalid value: integer `4294967296`, expected u32"},
      {"18446744073709551615",
       18446744073709551615u,
       "",
       {},
       "invalid value: integer `18446744073709551615`, expected u32"},
      {"18446744073709551616",
       {},
       "invalid type: floating point `1.8446744073709552e+19`, expected u64",
       {},
       "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
      {"-1",
       {},
       "invalid value: integer `-1`, expected u64",
       {},
       "invalid value: integer `-1`, expected u32"},
      {"1.0",
       {},
       "invalid type: floating point `1.0`, expected u64",
       {},
       "invalid type: floating point `1.0`, expected u32"},
      {R"("7")",
       {},
       R"(invalid type: string "7", expected u64)",
       {},
       R"(invalid type: string "7", expected u32)"},
      {"true",
       {},
       "invalid type: boolean `true`, expected u64",
       {},
       "invalid type: boolean `true`, expected u32"},
      {"null", {}, "invalid type: null, expected u64", {}, "invalid type: null, expected u32"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const Json v = parsed(c.text);
    const auto u64 = read_json_u64(v);
    const auto u32 = read_json_u32(v);
    if (c.u64) {
      EXPECT_EQ(u64.value(), *c.u64);
    } else {
      EXPECT_EQ(u64.error(), c.u64_error);
    }
    if (c.u32) {
      EXPECT_EQ(u32.value(), *c.u32);
    } else {
      EXPECT_EQ(u32.error(), c.u32_error);
    }
  }
  // A value built from an int is stored as signed, so these two lines take the reader's signed
  // branch with positive numbers, which parsed text does not reach.
  EXPECT_EQ(read_json_u8(Json(256)).error(), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_json_u16(Json(65535)).value(), 65535);
}

TEST(Json, RecordForms) {
  const Entry expected{7, {"a", "b"}};
  // The forms differ in key order, unknown keys and object or array shape, yet all must give the
  // same Entry.
  const char* kTexts[] = {
      R"({"count": 7, "names": ["a", "b"]})",
      R"({"names": ["a", "b"], "count": 7})",
      R"({"count": 7, "extra": {"count": 1}, "names": ["a", "b"]})",
      // An unknown key may repeat: it is skipped like any other.
      R"({"x": 1, "count": 7, "x": 2, "names": ["a", "b"]})",
      R"([7, ["a", "b"]])",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const auto entry = read_entry(parsed(text));
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(*entry, expected);
  }
  EXPECT_EQ(read_flag(parsed(R"({"on": true})")).value(), true);
  EXPECT_EQ(read_flag(parsed("[false]")).value(), false);
}

TEST(Json, RecordErrors) {
  struct Case {
    const char* text;
    const char* entry_error;
  };
  // Where a text has two faults, the expected message shows which one wins. In {"names": 5} the
  // bad type is reported although `count` is absent too, and in [1, {}, null] the bad second
  // element is reported before the surplus third.
  const Case kCases[] = {
      {"null", "invalid type: null, expected struct Entry"},
      {R"("s")", R"(invalid type: string "s", expected struct Entry)"},
      {"3", "invalid type: integer `3`, expected struct Entry"},
      {R"({"names": []})", "missing field `count`"},
      {R"({"count": 1})", "missing field `names`"},
      {"{}", "missing field `count`"},
      // Present fields are read before an absent one is reported.
      {R"({"names": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"count": 1, "names": [], "count": 2})", "duplicate field `count`"},
      {R"({"count": 1, "names": [], "names": [], "names": []})", "duplicate field `names`"},
      {R"({"names": ["a", 1], "count": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"count": -3, "names": []})", "invalid value: integer `-3`, expected u32"},
      {"[]", "invalid length 0, expected struct Entry with 2 elements"},
      {"[1]", "invalid length 1, expected struct Entry with 2 elements"},
      // Elements are read front to back: a bad first element wins over the short array.
      {R"(["1"])", R"(invalid type: string "1", expected u32)"},
      {R"([1, [], null])", "invalid length 3, expected fewer elements in array"},
      {R"([1, {}, null])", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto entry = read_entry(parsed(c.text));
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error(), c.entry_error);
  }
  // A one-field record fails on both sides of its length: no element fails while the field is
  // read, two fail only after it was read.
  EXPECT_EQ(read_flag(parsed("[]")).error(),
            "invalid length 0, expected struct Flag with 1 element");
  EXPECT_EQ(read_flag(parsed("[true, true]")).error(),
            "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(read_flag(parsed(R"({"on": 1})")).error(),
            "invalid type: integer `1`, expected a boolean");
}

TEST(Json, NestedRecordsReportTheInnermostFault) {
  // A record reader serves as the item reader of a list, so the inner message must pass through
  // the list unchanged, with no index or path added.
  const auto read_entries = read_json_list(read_entry);
  // Each item picks its form on its own, so one list may mix arrays and objects.
  const auto ok = read_entries(parsed(R"([[1, []], {"count": 2, "names": ["x"]}])"));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(*ok, (std::vector<Entry>{{1, {}}, {2, {"x"}}}));
  // The first item is good, but the fault in the second makes the whole list fail.
  EXPECT_EQ(read_entries(parsed(R"([[1, []], {"count": 2, "names": [], "count": 3}])")).error(),
            "duplicate field `count`");
  EXPECT_EQ(read_entries(parsed(R"({"count": 1})")).error(),
            "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace lumera
