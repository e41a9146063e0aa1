// The one way generated code is written: a fixed Oasm template whose "{}" placeholders are
// filled in order (labels, decimal numbers, field elements in their text form, rendered code),
// then parsed by the assembler. A template must hold exactly as many placeholders as it gets
// arguments: literal templates are checked when compiled, run-time texts when filled.
// Thread-safe: pure functions.
#pragma once

#include <fmt/format.h>

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::assembly {

using orvik_isa::instruction::LabelledInstruction;

// The number of "{}" placeholders in `text`; absent when it holds any other '{' or '}'.
[[nodiscard]] constexpr std::optional<size_t> count_placeholders(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
      ++count;
      ++i;
    } else if (text[i] == '{' || text[i] == '}') {
      return std::nullopt;
    }
  }
  return count;
}

namespace internal {
// Not constexpr: reaching it while a Template is built at compile time fails the build.
void template_placeholders_do_not_match_arguments();
}  // namespace internal

// A literal template for `N` arguments, checked at compile time.
template <size_t N>
class Template {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval Template(const S& text) : text_(text) {  // NOLINT: implicit by design
    if (count_placeholders(text_) != N) internal::template_placeholders_do_not_match_arguments();
  }
  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// Items rendered one by one in their text form and joined with single spaces; the parser reads
// the result back to an equal list.
[[nodiscard]] std::string render(std::span<const LabelledInstruction> code);
[[nodiscard]] std::string render(const LabelledInstruction& item);

// Parses Oasm text into labelled instructions. A text that does not parse is a programming
// error of its generator: Panic "called `Result::unwrap()` on an `Err` value".
[[nodiscard]] std::vector<LabelledInstruction> parse(std::string_view text);

// Fills a run-time template with already rendered arguments, in order.
// Panics when the placeholders and the arguments differ in number.
[[nodiscard]] std::string fill_runtime(std::string_view text, std::span<const std::string> args);

// One argument's text: code is rendered, everything else goes through its {fmt} "{}" form
// (decimal numbers, the field element's text form, strings unchanged).
template <typename T>
[[nodiscard]] std::string argument_text(const T& arg) {
  if constexpr (std::is_convertible_v<const T&, std::span<const LabelledInstruction>>) {
    return render(std::span<const LabelledInstruction>(arg));
  } else if constexpr (std::is_same_v<T, LabelledInstruction>) {
    return render(arg);
  } else {
    return fmt::format("{}", arg);
  }
}

// The template's text with its placeholders filled by `args`, in order.
template <typename... Args>
[[nodiscard]] std::string fill(Template<sizeof...(Args)> tmpl, const Args&... args) {
  const std::string texts[] = {argument_text(args)..., std::string()};
  return fill_runtime(tmpl.text(), std::span<const std::string>(texts, sizeof...(Args)));
}

// fill, then parse.
template <typename... Args>
[[nodiscard]] std::vector<LabelledInstruction> code(Template<sizeof...(Args)> tmpl,
                                                    const Args&... args) {
  return parse(fill(tmpl, args...));
}

}  // namespace oasm_lib::assembly
