// Messages of the JSON readers, shared by every record that reads itself from nlohmann::json.
// Pure functions, safe on any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace lumera {

// How the readers name a JSON value they did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
[[nodiscard]] std::string json_unexpected(const nlohmann::json& value);

// "invalid type: <json_unexpected(value)>, expected <expected>".
[[nodiscard]] std::string json_invalid_type(const nlohmann::json& value,
                                            std::string_view expected);

}  // namespace lumera
