/*
 * Turns JavaScript values into native strings, integers and string lists, and native text and
 * errors back into JavaScript values. Each converter returns either the value or an Error made by
 * call_failed, which carries the Node-API status through status_of; nothing is thrown until
 * throw_error is called. A rejected value is described in the message, which may run script code,
 * so exceptions raised on the way are cleared before the error is returned. The array converters
 * build on the single-string ones and stop at the first bad element. The secret variants follow
 * the same path but keep the text in wiped buffers.
 */
#include "veltor_native/napi/convert.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace veltor_native::napi {
namespace {

using error::Error;
using error::Status;

// The status numbers of error.h are Node-API's.
static_assert(static_cast<uint32_t>(Status::kInvalidArg) == napi_invalid_arg);
// status_of converts by number alone, so a mismatch would give failures the wrong status; these
// checks stop the build instead.
static_assert(static_cast<uint32_t>(Status::kStringExpected) == napi_string_expected);
static_assert(static_cast<uint32_t>(Status::kNumberExpected) == napi_number_expected);
static_assert(static_cast<uint32_t>(Status::kGenericFailure) == napi_generic_failure);
static_assert(static_cast<uint32_t>(Status::kPendingException) == napi_pending_exception);
static_assert(static_cast<uint32_t>(Status::kClosing) == napi_closing);
static_assert(static_cast<uint32_t>(Status::kBigintExpected) == napi_bigint_expected);
static_assert(static_cast<uint32_t>(Status::kWouldDeadlock) == napi_would_deadlock);
static_assert(static_cast<uint32_t>(Status::kNoExternalBuffersAllowed) ==
              napi_no_external_buffers_allowed);

std::string_view type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    case napi_bigint: return "BigInt";
  }
  // Reached only by a value outside the cases above. Every result is a literal, so the returned
  // view never dangles.
  return "Unknown";
}

// Reads the UTF-8 text of a value known to be a string into `text`.
bool read_string_into(napi_env env, napi_value value, std::string& text) {
  size_t length = 0;
  // With a null buffer the call only reports the length in bytes, without the terminator.
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  text.resize(length);
  // The size passed must count the terminator: for "abc", length is 3 and the call gets 4, writing
  // three bytes and a zero into the slot std::string keeps after its text. Passing 3 would cut the
  // last byte.
  if (napi_get_value_string_utf8(env, value, text.data(), length + 1, &length) != napi_ok) {
    return false;
  }
  text.resize(length);
  return true;
}

std::optional<std::string> read_string(napi_env env, napi_value value) {
  std::string text;
  if (!read_string_into(env, value, text)) return {};
  return text;
}

// Drops an exception that describing a value raised (a getter, a toJSON that throws).
void clear_exception(napi_env env) {
  // A leftover exception would make later Node-API calls fail, and throw_error would rethrow it in
  // place of the conversion error being built.
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value ignored;
    (void)napi_get_and_clear_last_exception(env, &ignored);
  }
}

// Calls the script-visible JSON.stringify, so getters and toJSON methods may run. It can throw, as
// on a cyclic object, or return undefined when toJSON does; the type check catches the latter, and
// both end as an empty result.
std::optional<std::string> json_text(napi_env env, napi_value value) {
  napi_value global, json, stringify, text;
  napi_valuetype type;
  if (napi_get_global(env, &global) != napi_ok ||
      napi_get_named_property(env, global, "JSON", &json) != napi_ok ||
      napi_get_named_property(env, json, "stringify", &stringify) != napi_ok ||
      napi_call_function(env, json, stringify, 1, &value, &text) != napi_ok ||
      napi_typeof(env, text, &type) != napi_ok || type != napi_string) {
    clear_exception(env);
    return {};
  }
  return read_string(env, text);
}

// How a conversion error names the value it received.
std::string describe(napi_env env, napi_value value) {
  napi_valuetype type;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  switch (type) {
    // Arrays arrive here too: [1,2] is described as "Object [1,2]".
    case napi_object: {
      const std::optional<std::string> text = json_text(env, value);
      return text ? "Object " + *text : "Object";
    }
    case napi_function: {
      napi_value name;
      std::optional<std::string> text;
      napi_valuetype name_type;
      // The name property can be redefined to a non-string or to a getter that throws; the text
      // then reads "function (..) ".
      if (napi_get_named_property(env, value, "name", &name) == napi_ok &&
          napi_typeof(env, name, &name_type) == napi_ok && name_type == napi_string) {
        text = read_string(env, name);
      }
      clear_exception(env);
      return fmt::format("function {}(..) ", text.value_or(""));
    }
    case napi_boolean:
    case napi_number:
    case napi_bigint: {
      napi_value string;
      if (napi_coerce_to_string(env, value, &string) == napi_ok) {
        if (std::optional<std::string> text = read_string(env, string)) return *text;
      }
      clear_exception(env);
      return std::string(type_name(type));
    }
    // Symbols are named by type because coercing one to a string throws.
    default: return std::string(type_name(type));
  }
}

// How a conversion error names a value given where a secret text belongs: objects and big
// integers by their type alone, since their content may be the secret in another form (the
// phrase's words as a nested array, the key's bytes in a Buffer or a big integer).
std::string describe_in_place_of_secret(napi_env env, napi_value value) {
  napi_valuetype type;
  if (napi_typeof(env, value, &type) == napi_ok && (type == napi_object || type == napi_bigint)) {
    return std::string(type_name(type));
  }
  return describe(env, value);
}

// The length of an array; "Given napi value is not an array" for anything else.
Expected<uint32_t> array_length(napi_env env, napi_value value) {
  bool is_array = false;
  napi_status status = napi_is_array(env, value, &is_array);
  // napi_is_array succeeds for a non-array and only sets the flag to false, so that case needs a
  // status of its own.
  if (status != napi_ok || !is_array) {
    return tl::unexpected(call_failed(status == napi_ok ? napi_invalid_arg : status,
                                      "Given napi value is not an array"));
  }
  uint32_t length = 0;
  status = napi_get_array_length(env, value, &length);
  if (status != napi_ok) {
    return tl::unexpected(call_failed(status, "Failed to get the length of an array"));
  }
  return length;
}

// Room reserved up front for an array's texts: its length alone does not show that the
// elements exist (a sparse array claims up to 2^32 - 1 of them), so room beyond this grows
// with the elements read.
constexpr uint32_t kReservedTexts = 64;

// A hole in the array reads as undefined, which is no failure here; the string conversion then
// rejects it with "Expected a String, got Undefined".
Expected<napi_value> array_element(napi_env env, napi_value array, uint32_t index) {
  napi_value element;
  const napi_status status = napi_get_element(env, array, index, &element);
  if (status != napi_ok) {
    return tl::unexpected(
        call_failed(status, fmt::format("Failed to get element with index `{}`", index)));
  }
  return element;
}

}  // namespace

Status status_of(napi_status status) {
  return error::status_from_number(static_cast<uint32_t>(status));
}

Error call_failed(napi_status status, std::string message) {
  return Error{status_of(status), std::move(message)};
}

Expected<std::string> to_string(napi_env env, napi_value value) {
  size_t length = 0;
  // This length query doubles as the type check. Its status is kept before describe makes further
  // calls, so the error reports the original failure.
  const napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) {
    return tl::unexpected(
        call_failed(status, fmt::format("Expected a String, got {}", describe(env, value))));
  }
  std::optional<std::string> text = read_string(env, value);
  if (!text) return tl::unexpected(call_failed(napi_generic_failure, "Failed to read a String"));
  return std::move(*text);
}

Expected<bip39::Wiped<std::string>> to_secret_string(napi_env env, napi_value value) {
  napi_valuetype type;
  napi_status status = napi_typeof(env, value, &type);
  // typeof succeeds for every type, so a non-string is given the status that to_string would get
  // from its failed read.
  if (status == napi_ok && type != napi_string) status = napi_string_expected;
  if (status != napi_ok) {
    return tl::unexpected(call_failed(
        status, fmt::format("Expected a String, got {}", describe_in_place_of_secret(env, value))));
  }
  // The wiped owner exists before the text is read, so a read that fails halfway is covered too.
  // The buffer gets its full size before the text arrives, so no growth leaves old bytes behind.
  bip39::Wiped<std::string> text;
  if (!read_string_into(env, value, *text)) {
    return tl::unexpected(call_failed(napi_generic_failure, "Failed to read a String"));
  }
  return text;
}

Expected<bip39::Wiped<std::vector<std::string>>> to_secret_string_array(napi_env env,
                                                                        napi_value value) {
  const Expected<uint32_t> length = array_length(env, value);
  if (!length) return tl::unexpected(length.error());
  bip39::Wiped<std::vector<std::string>> texts;
  texts->reserve(std::min(*length, kReservedTexts));
  for (uint32_t i = 0; i < *length; ++i) {
    const Expected<napi_value> element = array_element(env, value, i);
    if (!element) return tl::unexpected(element.error());
    Expected<bip39::Wiped<std::string>> text = to_secret_string(env, *element);
    if (!text) return tl::unexpected(std::move(text.error()));
    // push_back on a full vector would reallocate by itself and free the old buffer unwiped. With
    // 100 texts, 64 are reserved first, and the 65th triggers a move into room for 128. Capacity
    // is never zero here, since an empty array skips the loop.
    if (texts->size() == texts->capacity()) {
      // The texts move into twice the room; assigning wipes the old buffers, where short texts
      // leave their bytes behind.
      bip39::Wiped<std::vector<std::string>> larger;
      larger->reserve(2 * texts->capacity());
      for (std::string& s : *texts) larger->push_back(std::move(s));
      texts = std::move(larger);
    }
    // The buffer itself changes hands: no copy of the text is left behind.
    texts->push_back(std::move(**text));
  }
  return texts;
}

// 2.9 becomes 2 and -2.9 becomes -2. Strings and big integers are not coerced: "5" fails with
// "Expected a Number, got String". Only the type is named, so no script code runs for the message.
Expected<int64_t> to_int64(napi_env env, napi_value value) {
  int64_t number = 0;
  const napi_status status = napi_get_value_int64(env, value, &number);
  if (status != napi_ok) {
    napi_valuetype type;
    const std::string_view name =
        napi_typeof(env, value, &type) == napi_ok ? type_name(type) : "Unknown";
    return tl::unexpected(call_failed(status, fmt::format("Expected a Number, got {}", name)));
  }
  return number;
}

Expected<std::optional<int64_t>> to_optional_int64(napi_env env, napi_value value) {
  napi_valuetype type;
  const napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) {
    return tl::unexpected(call_failed(status, "Expected an optional Number, got Unknown"));
  }
  // The explicit type makes this a success holding no number, distinct from both an error and a
  // given 0.
  if (type == napi_undefined || type == napi_null) return std::optional<int64_t>();
  return to_int64(env, value).map([](int64_t n) { return std::optional<int64_t>(n); });
}

Expected<std::vector<std::string>> to_string_array(napi_env env, napi_value value) {
  const Expected<uint32_t> length = array_length(env, value);
  if (!length) return tl::unexpected(length.error());
  std::vector<std::string> texts;
  // Three elements reserve 3 and a claimed 4,000,000,000 reserves 64. Ordinary vector growth
  // covers the rest, as these texts need no wiping.
  texts.reserve(std::min(*length, kReservedTexts));
  for (uint32_t i = 0; i < *length; ++i) {
    const Expected<napi_value> element = array_element(env, value, i);
    if (!element) return tl::unexpected(element.error());
    Expected<std::string> text = to_string(env, *element);
    if (!text) return tl::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

Expected<napi_value> from_string(napi_env env, std::string_view text) {
  napi_value value;
  // The size is passed explicitly, so the text needs no terminator and zero bytes inside it are
  // kept.
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  if (status != napi_ok) {
    return tl::unexpected(call_failed(status, "Failed to create a JavaScript string"));
  }
  return value;
}

// Only creates the Error without throwing it, so it serves both throw_error and the rejection of a
// Promise.
napi_value make_error(napi_env env, const Error& error) {
  const std::string_view code = error::code_text(error.status);
  napi_value code_value, message_value, value;
  if (napi_create_string_utf8(env, code.data(), code.size(), &code_value) != napi_ok ||
      napi_create_string_utf8(env, error.message.data(), error.message.size(), &message_value) !=
          napi_ok ||
      napi_create_error(env, code_value, message_value, &value) != napi_ok) {
    return nullptr;
  }
  return value;
}

void throw_error(napi_env env, const Error& error) {
  // This status means that the script's own exception, such as one from an element getter, is
  // already waiting in the environment.
  if (error.status == Status::kPendingException) return;
  bool pending = false;
  // An exception raised by script takes precedence, and `error` is dropped.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
      (void)napi_throw(env, exception);
    }
    return;
  }
  if (napi_value value = make_error(env, error)) (void)napi_throw(env, value);
}

}  // namespace veltor_native::napi
