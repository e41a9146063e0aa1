// The lexical layer of the assembler: characters of a UTF-8 text and their Unicode classes,
// white space, comments, separators, names and numbers, and the building of error entries.
// Every function takes the remaining text and returns what it read and the text after it.
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>

#include "orvik_isa/parser/assembly_error.h"

namespace orvik_isa::parser::internal {

using Rest = std::string_view;

using parser::Parsed;
using parser::ParseResult;

// One character: a code point and its length in bytes. A byte that does not start a valid
// UTF-8 sequence is one character of its own, of no class (code point kInvalid).
struct Char {
  static constexpr char32_t kInvalid = 0xFFFF'FFFF;
  char32_t code;
  std::size_t length;
};
// REQUIRES: !s.empty().
[[nodiscard]] Char next_char(Rest s);

[[nodiscard]] bool is_whitespace(char32_t c);
[[nodiscard]] bool is_alphabetic(char32_t c);
[[nodiscard]] bool is_numeric(char32_t c);
[[nodiscard]] inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
// Alphabetic and Lowercase.
[[nodiscard]] bool is_lowercase_letter(char32_t c);
[[nodiscard]] inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
[[nodiscard]] inline bool is_ascii_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Error values. An error starts with one entry; context entries are appended after it.
[[nodiscard]] AssemblyError error_at(Rest at, ErrorKind kind,
                                     ErrorSeverity severity = ErrorSeverity::kRecoverable);
[[nodiscard]] AssemblyError context_error_at(Rest at, std::string_view message,
                                             ErrorSeverity severity);
AssemblyError& add_context(AssemblyError& e, Rest at, std::string_view message);
[[nodiscard]] inline AssemblyError add_context(AssemblyError&& e, Rest at,
                                               std::string_view message) {
  add_context(e, at, message);
  return std::move(e);
}
[[nodiscard]] inline AssemblyError make_final(AssemblyError e) {
  e.severity = ErrorSeverity::kFinal;
  return e;
}

// Zero or more white-space characters.
[[nodiscard]] Rest whitespace0(Rest s);
// One comment ("//" and a non-empty body up to a line break or the end; "/*" up to the first
// "*/"), or none when `s` does not start with one.
[[nodiscard]] std::optional<Rest> comment(Rest s);
// Comments and white-space runs in any mix, possibly none.
[[nodiscard]] Rest comment_or_whitespace0(Rest s);
// At the end of the text nothing; elsewhere at least one comment or white-space run.
// Fails with a single kSeparator entry.
[[nodiscard]] tl::expected<Rest, AssemblyError> comment_or_whitespace1(Rest s);

// One alphabetic character or "_", then alphanumeric characters, "_" and "-".
// Recoverable error "label must start with an alphabetic character or `_`".
[[nodiscard]] ParseResult<std::string_view> label_addr(Rest s);
inline constexpr std::string_view kLabelStartMessage =
    "label must start with an alphabetic character or `_`";

// The number of leading ASCII digits of `s`.
[[nodiscard]] std::size_t count_ascii_digits(Rest s);
// One or more ASCII digits as an unsigned 64-bit number; kDigit or kNumberTooLarge.
[[nodiscard]] ParseResult<uint64_t> u64_number(Rest s);
// An optional "-" or "+" directly followed by one or more ASCII digits, as a signed 128-bit
// number. Fails with one entry at the start (before the sign).
[[nodiscard]] ParseResult<__int128> signed_integer(Rest s);

}  // namespace orvik_isa::parser::internal
