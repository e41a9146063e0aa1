// Builders of Debug texts: record, list and optional forms, compact on one line or pretty over
// several lines with nested values indented four spaces per level. Pure.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"

namespace lumera::math::internal {

// An unsigned integer under the style's radix; hexadecimal carries "0x" in the pretty shape.
[[nodiscard]] inline std::string debug_uint(uint64_t v, DebugStyle style) {
  switch (style.radix) {
    case IntRadix::kLowerHex:
      return style.pretty ? fmt::format("{:#x}", v) : fmt::format("{:x}", v);
    case IntRadix::kUpperHex:
      return style.pretty ? fmt::format("0x{:X}", v) : fmt::format("{:X}", v);
    case IntRadix::kDecimal: break;
  }
  return fmt::format("{}", v);
}

// Appends `text` indented by four spaces, also after each of its line breaks.
inline void append_indented(std::string& out, std::string_view text) {
  out += "    ";
  for (const char ch : text) {
    out += ch;
    if (ch == '\n') out += "    ";
  }
}

// "[a, b]" compact; "[\n    a,\n    b,\n]" pretty; "[]" when empty.
[[nodiscard]] inline std::string debug_list(const std::vector<std::string>& items,
                                            DebugStyle style) {
  if (items.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (style.pretty) {
      out += '\n';
      append_indented(out, items[i]);
      out += ',';
    } else {
      if (i != 0) out += ", ";
      out += items[i];
    }
  }
  return out + (style.pretty ? "\n]" : "]");
}

// The list form of values that have a debug_string(style).
template <typename T>
[[nodiscard]] std::string debug_list_of(std::span<const T> values, DebugStyle style) {
  std::vector<std::string> items;
  items.reserve(values.size());
  for (const T& v : values) items.push_back(v.debug_string(style));
  return debug_list(items, style);
}

// "Name { f: v, g: w }" compact; "Name {\n    f: v,\n    g: w,\n}" pretty.
[[nodiscard]] inline std::string debug_record(
    std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields,
    DebugStyle style) {
  std::string out(name);
  out += " {";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& [field, value] = fields[i];
    if (style.pretty) {
      out += '\n';
      append_indented(out, std::string(field) + ": " + value);
      out += ',';
    } else {
      out += i == 0 ? " " : ", ";
      out += field;
      out += ": ";
      out += value;
    }
  }
  return out + (style.pretty ? "\n}" : " }");
}

// "Some(v)" compact; "Some(\n    v,\n)" pretty.
[[nodiscard]] inline std::string debug_some(std::string_view value, DebugStyle style) {
  if (!style.pretty) return fmt::format("Some({})", value);
  std::string out = "Some(\n";
  append_indented(out, value);
  return out + ",\n)";
}

}  // namespace lumera::math::internal
