/*
 * Turns templates into labelled instructions and back: filling checks the placeholder count and
 * inserts the arguments, parsing hands the text to the assembler, and rendering joins instructions
 * into text again. Errors found here stop with a panic rather than a return value.
 */
#include "oasm_lib/assembly/template.h"

#include <fmt/args.h>

#include <functional>

#include "lumera/panic.h"
#include "orvik_isa/parser/parser.h"

namespace oasm_lib::assembly {

namespace internal {
void template_placeholders_do_not_match_arguments() {
  lumera::panic("template placeholders do not match the arguments");
}
}  // namespace internal

std::string render(const LabelledInstruction& item) { return item.to_string(); }

std::string render(std::span<const LabelledInstruction> code) {
  std::string out;
  for (size_t i = 0; i < code.size(); ++i) {
    if (i > 0) out += ' ';
    out += code[i].to_string();
  }
  return out;
}

std::vector<LabelledInstruction> parse(std::string_view text) {
  auto tokens = orvik_isa::parser::tokenize(text);
  if (!tokens) lumera::panic("called `Result::unwrap()` on an `Err` value");
  return orvik_isa::parser::to_labelled_instructions(*tokens);
}

std::string fill_runtime(std::string_view text, std::span<const std::string> args) {
  // This comes before formatting because {fmt} itself would accept forms such as "{0}" or "{{".
  const std::optional<size_t> placeholders = count_placeholders(text);
  if (!placeholders) lumera::panic_fmt("malformed template: {}", text);
  // {fmt} ignores surplus arguments, so without this comparison they would vanish silently.
  if (*placeholders != args.size()) {
    lumera::panic_fmt("template has {} placeholders but {} arguments", *placeholders, args.size());
  }
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  // std::cref makes the store refer to the strings instead of copying them; they outlive the
  // formatting below.
  for (const std::string& arg : args) store.push_back(std::cref(arg));
  return fmt::vformat(text, store);
}

}  // namespace oasm_lib::assembly
