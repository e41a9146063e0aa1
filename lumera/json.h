// The JSON record-reader layer: the parser for outside JSON text, the readers of numbers,
// booleans, strings, lists and records, and the messages they fail with. Every record that
// reads itself from JSON builds on these, so all of them speak the same frames:
//   "missing field `x`", "duplicate field `x`", "invalid type: <what>, expected <exp>",
//   "invalid value: <what>, expected <exp>", "invalid length <n>, expected <exp>".
// Pure functions, safe on any thread.
//
// How a record reads itself (fields in declaration order):
//
//   JsonResult<Coin> decode_coin_json(const Json& value) {
//     auto fields = read_json_record(
//         value, "Coin", JsonField{"type_script_hash", tip5::decode_digest_json_map_value},
//         JsonField{"state", read_json_list(math::BFieldElement::from_json)});
//     if (!fields) return tl::unexpected(std::move(fields.error()));
//     auto& [type_script_hash, state] = *fields;
//     return Coin{type_script_hash, std::move(state)};
//   }
//
// Outside text must be parsed with `parse_json`: nlohmann's own parser keeps one value per
// key, so a repeated key would go unseen.
#pragma once

#include <fmt/format.h>
#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumera {

using Json = nlohmann::json;

// A value read from JSON, or the reader's message.
template <typename T>
using JsonResult = tl::expected<T, std::string>;

// ---------------------------------------------------------------------------------------------
// Parsing.

// Parses one JSON text (white space around it allowed, nothing else). A key repeated within
// one object keeps no value: its member holds the repeat marker instead, which every reader
// of this layer reports as "duplicate field `<key>`" when it looks that member up, and which
// a record skips like any other unknown member. On malformed text the error is the parser's
// message, e.g. "parse error at line 1, column 2: syntax error while parsing value - ...".
// Nesting depth is bounded by the input only; the parser does not recurse.
[[nodiscard]] JsonResult<Json> parse_json(std::string_view text);

// The text of one of the JSON library's exceptions (`e.what()`) without the library's
// "[json.exception.<kind>.<id>] " tag: the form of every JSON reader's message.
[[nodiscard]] std::string json_exception_text(std::string_view what);

// Whether `value` is the marker of a repeated key (never true for a value built in code).
[[nodiscard]] bool is_repeated_key_marker(const Json& value);

// The member `key` of an object: its value, nullptr when the object has no such member, or
// "duplicate field `<key>`" when the key was repeated in the text.
// REQUIRES: object.is_object().
[[nodiscard]] JsonResult<const Json*> json_member(const Json& object, std::string_view key);

// ---------------------------------------------------------------------------------------------
// Messages.

// How the readers name a JSON value they did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
[[nodiscard]] std::string json_unexpected(const Json& value);

// "invalid type: <json_unexpected(value)>, expected <expected>".
[[nodiscard]] std::string json_invalid_type(const Json& value, std::string_view expected);

// "invalid value: <json_unexpected(value)>, expected <expected>": the right JSON type, but a
// value outside the expected range (a negative or too large integer).
[[nodiscard]] std::string json_invalid_value(const Json& value, std::string_view expected);

// "invalid length <length>, expected <expected>".
[[nodiscard]] std::string json_invalid_length(std::size_t length, std::string_view expected);

// "missing field `<name>`" and "duplicate field `<name>`".
[[nodiscard]] std::string json_missing_field(std::string_view name);
[[nodiscard]] std::string json_duplicate_field(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Scalars. Each is a plain function `const Json& -> JsonResult<T>`, usable as a field or item
// reader below.

// An integer from 0 to the type's maximum. Another type fails with "invalid type: ...,
// expected u8|u16|u32|u64"; an integer out of range with "invalid value: integer `-1`,
// expected u32". Integers above 2^64 - 1 are floating point to the parser, so they fail with
// the invalid-type frame.
template <typename U>
requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
    [[nodiscard]] JsonResult<U> read_json_unsigned(const Json& value);

[[nodiscard]] inline JsonResult<uint8_t> read_json_u8(const Json& v) {
  return read_json_unsigned<uint8_t>(v);
}
[[nodiscard]] inline JsonResult<uint16_t> read_json_u16(const Json& v) {
  return read_json_unsigned<uint16_t>(v);
}
[[nodiscard]] inline JsonResult<uint32_t> read_json_u32(const Json& v) {
  return read_json_unsigned<uint32_t>(v);
}
[[nodiscard]] inline JsonResult<uint64_t> read_json_u64(const Json& v) {
  return read_json_unsigned<uint64_t>(v);
}

// true or false; else "invalid type: ..., expected a boolean".
[[nodiscard]] JsonResult<bool> read_json_bool(const Json& value);

// A string; else "invalid type: ..., expected a string".
[[nodiscard]] JsonResult<std::string> read_json_string(const Json& value);

// ---------------------------------------------------------------------------------------------
// Lists.

// The value type that a reader `const Json& -> JsonResult<T>` yields.
template <typename Reader>
using JsonReaderValue = typename std::invoke_result_t<const Reader&, const Json&>::value_type;

// Reads an array item by item, front to back; the first failing item's message is the
// list's. A value that is not an array fails with "invalid type: ..., expected a sequence".
template <typename Reader>
[[nodiscard]] JsonResult<std::vector<JsonReaderValue<Reader>>> read_json_list(
    const Json& value, const Reader& read_item);

// The list reader as a reader of its own, for fields and nested lists:
// read_json_list(read_json_u64) reads [1, 2, 3].
template <typename Reader>
[[nodiscard]] auto read_json_list(Reader read_item) {
  return [read_item = std::move(read_item)](const Json& value) {
    return read_json_list(value, read_item);
  };
}

// ---------------------------------------------------------------------------------------------
// Records.

// One field of a record: its JSON key and the reader of its value.
template <typename Reader>
struct JsonField {
  std::string_view name;
  Reader read;
};
template <typename Reader>
JsonField(std::string_view, Reader) -> JsonField<Reader>;

// Reads a record named `record` ("Utxo") whose fields are given in declaration order, and
// returns their values in that order. Two forms are accepted:
//  - an object: each field by its key, in any order; unknown keys are skipped. The fields
//    are read in declaration order; the first failure ends the read (a repeated key fails
//    with "duplicate field `x`", a value with its reader's message); only then is the first
//    absent field reported, "missing field `x`";
//  - an array of exactly one element per field, in declaration order: the elements are read
//    front to back, and one missing fails with "invalid length <n>, expected struct <record>
//    with <k> elements" ("with 1 element" for a one-field record); once all fields are read,
//    an array with more elements fails with "invalid length <n>, expected fewer elements in
//    array".
// Any other value fails with "invalid type: <what>, expected struct <record>".
template <typename... Readers>
[[nodiscard]] JsonResult<std::tuple<JsonReaderValue<Readers>...>> read_json_record(
    const Json& value, std::string_view record, const JsonField<Readers>&... fields);

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace json_internal {

// The record-level steps of read_json_record, which do not depend on the field types.
class RecordSource {
 public:
  // Fails with the invalid-type frame unless `value` is an object or an array.
  [[nodiscard]] static JsonResult<RecordSource> open(const Json& value, std::string_view record,
                                                     std::size_t n_fields);
  // The value of field `index` named `name`; nullptr for an absent member of an object.
  [[nodiscard]] JsonResult<const Json*> field(std::size_t index, std::string_view name);
  // The first absent field, or the elements of an array beyond the last field.
  [[nodiscard]] JsonResult<void> finish() const;

 private:
  RecordSource(const Json& value, std::string_view record, std::size_t n_fields)
      : value_(&value), record_(record), n_fields_(n_fields) {}
  const Json* value_;
  std::string_view record_;
  std::size_t n_fields_;
  std::optional<std::string_view> first_absent_;
};

}  // namespace json_internal

template <typename U>
requires(std::is_unsigned_v<U> &&
         !std::is_same_v<U, bool>) JsonResult<U> read_json_unsigned(const Json& value) {
  constexpr std::string_view kName = sizeof(U) == 1   ? "u8"
                                     : sizeof(U) == 2 ? "u16"
                                     : sizeof(U) == 4 ? "u32"
                                                      : "u64";
  static_assert(sizeof(U) <= 8, "JSON integers have at most 64 bits");
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > std::numeric_limits<U>::max()) return tl::unexpected(json_invalid_value(value, kName));
    return static_cast<U>(v);
  }
  if (value.is_number_integer()) {
    // The parser gives a signed integer for a leading minus sign only: "-0" is 0.
    const int64_t v = value.get<int64_t>();
    if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<U>::max()) {
      return tl::unexpected(json_invalid_value(value, kName));
    }
    return static_cast<U>(v);
  }
  return tl::unexpected(json_invalid_type(value, kName));
}

template <typename Reader>
JsonResult<std::vector<JsonReaderValue<Reader>>> read_json_list(const Json& value,
                                                                const Reader& read_item) {
  if (!value.is_array()) return tl::unexpected(json_invalid_type(value, "a sequence"));
  std::vector<JsonReaderValue<Reader>> items;
  items.reserve(value.size());  // the parsed array already holds that many values
  for (const Json& element : value) {
    auto item = read_item(element);
    if (!item) return tl::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

template <typename... Readers>
JsonResult<std::tuple<JsonReaderValue<Readers>...>> read_json_record(
    const Json& value, std::string_view record, const JsonField<Readers>&... fields) {
  constexpr std::size_t kN = sizeof...(Readers);
  auto source = json_internal::RecordSource::open(value, record, kN);
  if (!source) return tl::unexpected(std::move(source.error()));

  std::tuple<std::optional<JsonReaderValue<Readers>>...> values;
  std::string error;
  const auto read_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>,
                                           const auto& field) {
    auto element = source->field(I, field.name);
    if (!element) {
      error = std::move(element.error());
      return false;
    }
    if (*element == nullptr) return true;  // absent: reported by finish()
    auto v = field.read(**element);
    if (!v) {
      error = std::move(v.error());
      return false;
    }
    std::get<I>(values).emplace(std::move(*v));
    return true;
  };
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read_one(std::integral_constant<std::size_t, I>(), fields) && ...);
  }
  (std::make_index_sequence<kN>());
  if (!ok) return tl::unexpected(std::move(error));
  if (auto done = source->finish(); !done) return tl::unexpected(std::move(done.error()));
  return std::apply(
      [](auto&... v) { return std::tuple<JsonReaderValue<Readers>...>(std::move(*v)...); }, values);
}

}  // namespace lumera
