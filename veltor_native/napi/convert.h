// Conversions between JavaScript values and the module's native values, and the JavaScript
// form of an error value. Only on the JavaScript thread of `env`.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "veltor_native/bip39/mnemonic.h"
#include "veltor_native/error/error.h"

namespace veltor_native::napi {

template <typename T>
using Expected = tl::expected<T, error::Error>;

// The error value of a failed Node-API call.
[[nodiscard]] error::Error call_failed(napi_status status, std::string message);

// A JavaScript string: its UTF-8 text. Anything else: the failed call's status
// ("StringExpected" for a non-string) and "Expected a String, got <value>", the value written
// as "Object <JSON text>", "function <name>(..) ", its string form (booleans, numbers, big
// integers) or its type's name ("Undefined", "Null", "Symbol", "External").
[[nodiscard]] Expected<std::string> to_string(napi_env env, napi_value value);

// A JavaScript number as a signed 64-bit integer by Node-API's conversion (the fraction is
// dropped). Anything else: "NumberExpected" and "Expected a Number, got <type name>".
[[nodiscard]] Expected<int64_t> to_int64(napi_env env, napi_value value);

// undefined or null: absent; else as to_int64.
[[nodiscard]] Expected<std::optional<int64_t>> to_optional_int64(napi_env env, napi_value value);

// An array whose elements are all strings: the texts in index order. Not an array:
// "InvalidArg" and "Given napi value is not an array"; an unreadable element: "Failed to get
// element with index `<i>`"; an element that is not a string: its string conversion error.
[[nodiscard]] Expected<std::vector<std::string>> to_string_array(napi_env env, napi_value value);

// As to_string and to_string_array, for secret texts: each text is read straight into a
// buffer that is wiped when it goes, and no other copy is made. A value of another type is
// named without its content when it is an object or a big integer ("got Object", "got BigInt").
[[nodiscard]] Expected<bip39::Wiped<std::string>> to_secret_string(napi_env env, napi_value value);
[[nodiscard]] Expected<bip39::Wiped<std::vector<std::string>>> to_secret_string_array(
    napi_env env, napi_value value);

// `text` as a JavaScript string.
[[nodiscard]] Expected<napi_value> from_string(napi_env env, std::string_view text);

// The JavaScript Error of `error`: its code text as `code`, its message as `message`; null
// when even that cannot be made.
[[nodiscard]] napi_value make_error(napi_env env, const error::Error& error);

// Throws `error` into JavaScript: nothing for PendingException; an exception already pending
// is taken and thrown again in its place; else the Error of make_error.
void throw_error(napi_env env, const error::Error& error);

// The Node-API number of a status, checked against Node-API's own enumeration.
[[nodiscard]] error::Status status_of(napi_status status);

}  // namespace veltor_native::napi
