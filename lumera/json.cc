/*
 * Builds a JSON tree from the library's parse events and reads members, scalars and whole records
 * back out of it. DomBuilder receives the events during parse_json and overwrites the value of a
 * repeated key with a marker. json_member turns that marker into an error when the key is looked
 * up. RecordSource sits on top: open checks the shape, field hands out one value per call, and
 * finish reports what can only be judged after all fields were asked for.
 */
#include "lumera/json.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace lumera {
namespace {

// The repeat marker is an empty binary value with this subtype; JSON text never yields a
// binary value.
constexpr uint8_t kRepeatedKeySubtype = 0xD1;

Json repeated_key_marker() { return Json::binary({}, kRepeatedKeySubtype); }

// Builds the value of a JSON text from the parser's events. Open containers are kept as
// pointers into the value being built: the root, map nodes (stable) and the last element of
// an array, which grows only after that element is closed.
class DomBuilder {
 public:
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool v) { return place(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return place(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t&) { return place(Json(v)); }
  bool string(string_t& v) { return place(Json(std::move(v))); }
  bool binary(binary_t& v) { return place(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The lookup must come before the value is stored, since storing creates the member. A marker
  // left by an earlier repeat still counts as present, so a third occurrence is marked too.
  bool key(string_t& k) {
    key_repeated_ = open_.back().value->contains(k);
    key_ = std::move(k);
    return true;
  }

  // Returning false ends the parse, and parse_json then takes error_ instead of the root. A number
  // too large for a double, such as 1e999, also arrives here.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = json_exception_text(e.what());
    return false;
  }

  [[nodiscard]] Json take_root() && { return std::move(root_); }
  [[nodiscard]] std::string take_error() && { return std::move(error_); }

 private:
  struct Open {
    Json* value;
    bool mark_on_close;  // the container is the value of a repeated key
  };

  // Stores a new value where the parser stands and returns where it went.
  Json* store(Json&& v, bool& repeated) {
    repeated = false;
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // Only an object member can be a repeat; the root and array elements leave with false. For a
    // repeat, parent[key_] finds the existing slot, so the object keeps one member per key.
    repeated = key_repeated_;
    Json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }

  bool place(Json&& v) {
    bool repeated = false;
    Json* slot = store(std::move(v), repeated);
    if (repeated) *slot = repeated_key_marker();
    return true;
  }

  // A container under a repeated key is still built in full, because its inner events need a place
  // to go. The flag is saved in the Open entry since keys inside the container overwrite
  // key_repeated_. In {"a": 1, "a": [4, 5]} the array is filled first and becomes the marker at
  // its end.
  bool open(Json&& container) {
    bool repeated = false;
    Json* slot = store(std::move(container), repeated);
    open_.push_back({slot, repeated});
    return true;
  }

  bool close() {
    // Copied, because pop_back would leave a reference dangling. Overwriting the value is possible
    // only now, when no open entry points inside it.
    const Open closed = open_.back();
    open_.pop_back();
    if (closed.mark_on_close) *closed.value = repeated_key_marker();
    return true;
  }

  Json root_;
  // Innermost container last; empty until the root is a container and again once it closes.
  std::vector<Open> open_;
  string_t key_;
  // Describes key_ and holds only until the next key event.
  bool key_repeated_ = false;
  std::string error_;
};

std::string record_expectation(std::string_view record, std::size_t n_fields) {
  return fmt::format("struct {} with {} element{}", record, n_fields, n_fields == 1 ? "" : "s");
}

}  // namespace

JsonResult<Json> parse_json(std::string_view text) {
  DomBuilder builder;
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                                  /*strict=*/true);
  if (!ok) return tl::unexpected(std::move(builder).take_error());
  return std::move(builder).take_root();
}

// Cuts through the first "] ", so "[json.exception.x.1] text" becomes "text". Text without the tag
// is returned as it is.
std::string json_exception_text(std::string_view what) {
  if (const auto tag_end = what.find("] ");
      what.starts_with("[json.exception.") && tag_end != std::string_view::npos) {
    what.remove_prefix(tag_end + 2);
  }
  return std::string(what);
}

bool is_repeated_key_marker(const Json& value) {
  if (!value.is_binary()) return false;
  const Json::binary_t& b = value.get_binary();
  // The subtype test separates the marker from a plain empty binary value.
  return b.empty() && b.has_subtype() && b.subtype() == kRepeatedKeySubtype;
}

// A member whose value is JSON null gives a non-null pointer, so it differs from an absent one.
// The pointer refers into `object` and is valid only while that member stays in place.
JsonResult<const Json*> json_member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return nullptr;
  if (is_repeated_key_marker(*it)) return tl::unexpected(json_duplicate_field(key));
  return &*it;
}

std::string json_unexpected(const Json& value) {
  using Type = Json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded: return "null";
    case Type::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case Type::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Type::number_float: {
      std::string text = fmt::format("{}", value.get<double>());
      // A whole double prints without a point, so 1.0 gives "1" and gets ".0" to stay distinct
      // from an integer. The "n" keeps "nan" and "inf" as they are, and 1.5 or 1e+20 already show
      // their kind.
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case Type::string: return "string " + value.dump();
    case Type::array:
    case Type::binary: return "sequence";
    case Type::object: return "map";
  }
  return "null";
}

std::string json_invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_unexpected(value), expected);
}

std::string json_invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", json_unexpected(value), expected);
}

std::string json_invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string json_missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string json_duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

JsonResult<bool> read_json_bool(const Json& value) {
  if (!value.is_boolean()) return tl::unexpected(json_invalid_type(value, "a boolean"));
  return value.get<bool>();
}

JsonResult<std::string> read_json_string(const Json& value) {
  if (!value.is_string()) return tl::unexpected(json_invalid_type(value, "a string"));
  return value.get<std::string>();
}

namespace json_internal {

// The source keeps a pointer to `value` and a view of `record`, so both must outlive it.
JsonResult<RecordSource> RecordSource::open(const Json& value, std::string_view record,
                                            std::size_t n_fields) {
  if (!value.is_object() && !value.is_array()) {
    return tl::unexpected(json_invalid_type(value, fmt::format("struct {}", record)));
  }
  return RecordSource(value, record, n_fields);
}

// An object is searched by name and an array by index. An absent member is only noted, and the
// read goes on, while a short array fails at once: index 1 of [1] gives "invalid length 1".
JsonResult<const Json*> RecordSource::field(std::size_t index, std::string_view name) {
  if (value_->is_object()) {
    auto member = json_member(*value_, name);
    // The error test comes first because a failed lookup has no pointer to compare. Only the first
    // absence is kept, so the order of calls decides which name is reported.
    if (member && *member == nullptr && !first_absent_) first_absent_ = name;
    return member;
  }
  if (index >= value_->size()) {
    return tl::unexpected(
        json_invalid_length(value_->size(), record_expectation(record_, n_fields_)));
  }
  return &(*value_)[index];
}

// Meaningful only after field was called for every index: a short array has failed there already,
// so just the surplus is left to check. With two fields, [1, [], null] has 3 > 2 elements and
// fails.
JsonResult<void> RecordSource::finish() const {
  if (first_absent_) return tl::unexpected(json_missing_field(*first_absent_));
  if (value_->is_array() && value_->size() > n_fields_) {
    return tl::unexpected(json_invalid_length(value_->size(), "fewer elements in array"));
  }
  return {};
}

}  // namespace json_internal
}  // namespace lumera
