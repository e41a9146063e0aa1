#include "lumera/json.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace lumera {

std::string json_unexpected(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case Type::number_float: {
      std::string text = fmt::format("{}", value.get<double>());
      if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case Type::string:
      return "string " + value.dump();
    case Type::array:
    case Type::binary:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "null";
}

std::string json_invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_unexpected(value), expected);
}

}  // namespace lumera
