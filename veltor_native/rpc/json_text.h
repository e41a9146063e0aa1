// The JSON text form of everything the module writes: compact, object members in ascending
// byte order of their keys (nlohmann::json's objects are ordered maps), standard escaping with
// lower-case \u escapes, every other character as UTF-8. Pure; safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace veltor_native::rpc {

// `value` as compact JSON text. Never fails: bytes that are not UTF-8 inside a string (which
// no JavaScript string and no parsed reply holds) are written as U+FFFD.
[[nodiscard]] std::string to_json_text(const nlohmann::json& value);

}  // namespace veltor_native::rpc
