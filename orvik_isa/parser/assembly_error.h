// AssemblyError: why a text is not a valid Oasm program. Its entries are views into the
// source text and stay valid as long as that text. Plain values, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace orvik_isa::parser {

// A recoverable error lets an enclosing choice try its next alternative; a final one ends
// the whole parse.
enum class ErrorSeverity { kRecoverable, kFinal };

// What an entry records: a context message, or the primitive step that failed.
enum class ErrorKind {
  kContext,         // the entry carries one of the parser's context messages
  kTag,             // a fixed text (keyword, sign, punctuation) is not there
  kCharClass,       // a required character of a class (name start, white space) is missing
  kDigit,           // decimal digits are missing
  kNumberTooLarge,  // the digits do not fit the number's type
  kAlt,             // every alternative of a choice failed
  kSeparator,       // a mandatory separator found neither white space nor a comment
  kEof,             // text is left where the end of the text was required
  kTooDeep,         // generic type arguments nested beyond the parser's limit
};

[[nodiscard]] std::string_view error_kind_name(ErrorKind kind);

struct AssemblyErrorEntry {
  std::string_view remaining;  // the source from the point described to its end
  ErrorKind kind;
  std::string_view message;  // the context message (kind == kContext), else empty

  friend bool operator==(const AssemblyErrorEntry&, const AssemblyErrorEntry&) = default;
};

struct AssemblyError {
  ErrorSeverity severity = ErrorSeverity::kRecoverable;
  std::vector<AssemblyErrorEntry> entries;  // innermost first

  // The context messages, in entry order.
  [[nodiscard]] std::vector<std::string_view> context_messages() const;
  // Severity, then one line per entry with its kind or message and its remaining text.
  [[nodiscard]] std::string to_string() const;
};

// A rule's value and the text after what it read.
template <typename T>
struct Parsed {
  T value;
  std::string_view rest;
};
template <typename T>
using ParseResult = tl::expected<Parsed<T>, AssemblyError>;

// The byte offset in `source` of an entry's remaining text. REQUIRES: the entry came from
// parsing `source`.
[[nodiscard]] inline std::size_t offset_in(std::string_view source, const AssemblyErrorEntry& e) {
  return source.size() - e.remaining.size();
}

}  // namespace orvik_isa::parser
