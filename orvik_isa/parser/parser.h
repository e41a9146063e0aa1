// The Oasm assembler front end: `tokenize` reads assembly text into tokens, and
// `to_labelled_instructions` turns them into the labelled instructions a program is built
// from. The language is summarized in oasm.md. Pure functions of the text, safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <type_traits>
#include <vector>

#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/parser/assembly_error.h"

namespace orvik_isa::parser {

// One item of the source text with its payload and a view of the source from the token's
// first character to the end of the whole text.
struct InstructionToken {
  instruction::LabelledInstruction item;
  std::string_view source;

  // The item, owning all its text.
  [[nodiscard]] instruction::LabelledInstruction to_labelled_instruction() const { return item; }
};

// Reads the whole text: optional comments and white space, then tokens (labels,
// instructions, breakpoints, type hints, error ids) up to the end. An empty text, or one
// of comments and white space only, gives no tokens. On failure the error's entries point
// into `source`. The tokens and the error borrow `source`.
// A byte that is not part of valid UTF-8 is a character of no class, accepted only inside
// comments.
[[nodiscard]] tl::expected<std::vector<InstructionToken>, AssemblyError> tokenize(
    std::string_view source);
// Refused: the tokens and the error would outlive the text. Keep the text in a variable, or
// use parse_or_panic.
template <typename S>
requires std::is_same_v<S, std::string>
void tokenize(S&& source) = delete;

// One labelled instruction per token, in token order; never fails.
[[nodiscard]] std::vector<instruction::LabelledInstruction> to_labelled_instructions(
    const std::vector<InstructionToken>& tokens);
[[nodiscard]] std::vector<instruction::LabelledInstruction> to_labelled_instructions(
    std::vector<InstructionToken>&& tokens);

// tokenize and to_labelled_instructions for the system's own, fixed assembly texts, where a
// parse error is a programming error: throws Panic "called `Result::unwrap()` on an `Err`
// value: " followed by the error's text.
[[nodiscard]] std::vector<instruction::LabelledInstruction> parse_or_panic(std::string_view code);

// Whether `name` is reserved (one of the 46 mnemonics, "hint", "error_id" or
// "error_message") and so cannot name a label.
[[nodiscard]] bool is_reserved_word(std::string_view name);

}  // namespace orvik_isa::parser
