// One item of an assembly listing (`LabelledInstruction`): an instruction with a symbolic
// call target, a label, a breakpoint, a type hint or an assertion error id; with the text
// forms that the parser reads back. Plain values, safe on any thread.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "orvik_isa/instruction/instruction.h"

namespace orvik_isa::instruction {

// Names the operational-stack positions starting_index .. starting_index + length - 1 as a
// variable, for debugging. Field order is the binary order.
struct TypeHint {
  uint64_t starting_index = 0;
  uint64_t length = 1;
  std::optional<std::string> type_name;
  std::string variable_name;

  // "hint x = stack[2]", "hint d: Digest = stack[1..6]".
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const TypeHint&, const TypeHint&) = default;
};

// The error id attached to the assertion just before it (one kind, tag 0).
struct AssertionErrorId {
  __int128 id = 0;
  friend bool operator==(const AssertionErrorId&, const AssertionErrorId&) = default;
};

struct LabelledInstruction {
  struct Label {
    std::string name;
    friend bool operator==(const Label&, const Label&) = default;
  };
  // Marks the next instruction as a breakpoint.
  struct Break {
    friend bool operator==(const Break&, const Break&) = default;
  };

  // Alternatives in variant order.
  using Value = std::variant<AnInstruction<std::string>, Label, Break, TypeHint, AssertionErrorId>;

  // Implicit from any alternative.
  template <typename T>
  requires std::is_constructible_v<Value, T&&> LabelledInstruction(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] static LabelledInstruction label(std::string name) {
    return Label{std::move(name)};
  }

  // The variant's index, 0 to 4.
  [[nodiscard]] std::size_t index() const { return value.index(); }
  template <typename T>
  [[nodiscard]] bool holds() const {
    return std::holds_alternative<T>(value);
  }

  // Text form: the instruction's text, "name:", "break", the type hint's text, or
  // "error_id " and the id in decimal.
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const LabelledInstruction&, const LabelledInstruction&) = default;

  Value value;
};

inline std::ostream& operator<<(std::ostream& os, const LabelledInstruction& item) {
  return os << item.to_string();
}

}  // namespace orvik_isa::instruction

// "{}" prints the text form.
template <>
struct fmt::formatter<orvik_isa::instruction::LabelledInstruction>
    : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const orvik_isa::instruction::LabelledInstruction& item, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(item.to_string(), ctx);
  }
};
