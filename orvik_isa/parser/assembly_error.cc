/*
 * Turns assembly parse errors into readable text. Each error kind has a fixed phrase, and the full
 * report puts a severity heading above one numbered line per entry, in stored order.
 */
#include "orvik_isa/parser/assembly_error.h"

#include <fmt/format.h>

namespace orvik_isa::parser {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kContext: return "context";
    case ErrorKind::kTag: return "expected text";
    case ErrorKind::kCharClass: return "expected character";
    case ErrorKind::kDigit: return "expected digits";
    case ErrorKind::kNumberTooLarge: return "number too large";
    case ErrorKind::kAlt: return "no alternative matched";
    case ErrorKind::kSeparator: return "expected white space or comment";
    case ErrorKind::kEof: return "expected end of text";
    case ErrorKind::kTooDeep: return "type arguments nested too deeply";
  }
  // Reached only when the value matches none of the cases above.
  return "unknown";
}

std::vector<std::string_view> AssemblyError::context_messages() const {
  std::vector<std::string_view> out;
  for (const AssemblyErrorEntry& e : entries) {
    if (e.kind == ErrorKind::kContext) out.push_back(e.message);
  }
  return out;
}

std::string AssemblyError::to_string() const {
  std::string out = severity == ErrorSeverity::kFinal ? "final assembly error" : "assembly error";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AssemblyErrorEntry& e = entries[i];
    // A context entry shows its own message, since the kind's phrase would only say "context".
    const std::string_view what =
        e.kind == ErrorKind::kContext ? e.message : error_kind_name(e.kind);
    // The {:?} form quotes and escapes the remaining text, so a newline in it does not split the
    // entry's line.
    out += fmt::format("\n{}: {} at: {:?}", i, what, e.remaining);
  }
  return out;
}

}  // namespace orvik_isa::parser
