/*
 * Reads the part of a type hint that follows its keyword, such as "d: Digest = stack[1..6]", into
 * a start index, a length, a variable name and an optional type text. type_hint_body() goes
 * through the text once from left to right, carrying the unread remainder in r, and makes the
 * first mismatch a final error. The type is read by ty_at(), generic(), arguments() and
 * argument(), which recurse into each other and pass a depth along. Errors inside the type stay
 * recoverable, because these functions try one form and fall back to another from the same
 * position.
 */
#include "orvik_isa/parser/type_hint.h"

#include "orvik_isa/parser/internal/lexer.h"

namespace orvik_isa::parser {
namespace {

using internal::add_context;
using internal::comment_or_whitespace0;
using internal::error_at;
using internal::make_final;
using internal::Rest;
using internal::whitespace0;

// Declared ahead because the calls form a cycle: ty_at(), generic(), arguments(), argument() and
// back to ty_at().
ParseResult<TypeHintType> ty_at(Rest s, int depth);

// Comment or white space, a type, comment or white space.
ParseResult<TypeHintType> argument(Rest s, int depth) {
  auto t = ty_at(comment_or_whitespace0(s), depth);
  if (t) t->rest = comment_or_whitespace0(t->rest);
  return t;
}

// Comment or white space, ",", comment or white space; none without a comma.
std::optional<Rest> comma(Rest s) {
  const Rest r = comment_or_whitespace0(s);
  if (!r.starts_with(',')) return std::nullopt;
  return comment_or_whitespace0(r.substr(1));
}

// The arguments between "<" and ">": a non-empty list with an optional trailing comma, or
// else a mandatory separator alone (the empty list).
ParseResult<std::vector<TypeHintType>> arguments(Rest s, int depth) {
  // A failure of the first argument is dropped here, and the empty list is tried from the same
  // position s.
  if (auto first = argument(s, depth)) {
    std::vector<TypeHintType> list;
    list.push_back(std::move(first->value));
    Rest r = first->rest;
    while (true) {
      // r moves only once a comma and an argument have both been read. For "A,B,>" the last round
      // finds the comma but no type at ">", so r still stands at that comma when the loop ends.
      const auto after_comma = comma(r);
      if (!after_comma) break;
      auto next = argument(*after_comma, depth);
      if (!next) break;  // the comma is left for the trailing-comma item
      list.push_back(std::move(next->value));
      r = next->rest;
    }
    // Takes at most one comma. In "A,,>" the second comma stays in the rest, and generic() then
    // refuses it for not being ">".
    if (const auto trailing = comma(r)) r = *trailing;
    return Parsed<std::vector<TypeHintType>>{std::move(list), r};
  }
  auto separator = internal::comment_or_whitespace1(s);
  if (!separator) {
    separator.error().entries.push_back({s, ErrorKind::kAlt, {}});
    return tl::unexpected(std::move(separator.error()));
  }
  // An empty vector, not an absent one: generic() stores it as present, which keeps "Foo< >"
  // distinct from "Foo".
  return Parsed<std::vector<TypeHintType>>{{}, *separator};
}

ParseResult<TypeHintType> generic(Rest s, int depth) {
  // The outermost type has depth 0 and each argument list adds one, so 64 nested generics use
  // depths 0 to 63 and a plain name may still stand at depth 64. This check bounds the recursion
  // whatever the input length.
  if (depth >= kMaxTypeNesting) return tl::unexpected(error_at(s, ErrorKind::kTooDeep));
  const auto name = type_hint_type_name::ty_name(s);
  if (!name) return tl::unexpected(name.error());
  const Rest open = comment_or_whitespace0(name->rest);
  if (!open.starts_with('<')) return tl::unexpected(error_at(open, ErrorKind::kTag));
  auto args = arguments(open.substr(1), depth + 1);
  if (!args) return tl::unexpected(std::move(args.error()));
  // Separators before ">" are already consumed by arguments(), so anything else here, such as the
  // "B" of "Foo<A B>", ends the generic reading.
  if (!args->rest.starts_with('>')) return tl::unexpected(error_at(args->rest, ErrorKind::kTag));
  return Parsed<TypeHintType>{TypeHintType{name->value, std::move(args->value)},
                              args->rest.substr(1)};
}

ParseResult<TypeHintType> ty_at(Rest s, int depth) {
  // The error of generic() is discarded and the name is read again from s. "Foo<,A>" therefore
  // gives plain "Foo" with "<,A>" left over, and type_hint_body() reports the "<" where it expects
  // "=".
  if (auto g = generic(s, depth)) return g;
  const auto plain = type_hint_type_name::ty_name(s);
  if (plain) return Parsed<TypeHintType>{TypeHintType{plain->value, std::nullopt}, plain->rest};
  AssemblyError e = plain.error();
  e.entries.push_back({s, ErrorKind::kAlt, {}});
  return tl::unexpected(std::move(e));
}

void append_type_text(const TypeHintType& t, std::string& out) {
  out += t.name;
  // No argument list prints the bare name, while an empty list goes on and prints "Foo<>".
  if (!t.arguments) return;
  out += '<';
  for (std::size_t i = 0; i < t.arguments->size(); ++i) {
    if (i > 0) out += ", ";
    append_type_text((*t.arguments)[i], out);
  }
  out += '>';
}

// Variable names are tested by code point and may hold non-ASCII letters, unlike type names, which
// ty_name() limits to ASCII.
bool is_variable_start(char32_t c) { return c == '_' || internal::is_lowercase_letter(c); }
bool is_variable_char(char32_t c) {
  return c == '_' || internal::is_lowercase_letter(c) || internal::is_numeric(c);
}

// Every error return of type_hint_body() passes through one of these two overloads, which is what
// makes all its errors final.
tl::unexpected<AssemblyError> final_error(AssemblyError e) {
  return tl::unexpected(make_final(std::move(e)));
}
tl::unexpected<AssemblyError> final_error(Rest at, ErrorKind kind, std::string_view message) {
  AssemblyError e = error_at(at, kind);
  return final_error(add_context(e, at, message));
}

}  // namespace

// The text does not always read back: "Foo< >" prints as "Foo<>", but arguments() demands a
// separator between the brackets of an empty list.
std::string TypeHintType::to_string() const {
  std::string out;
  append_type_text(*this, out);
  return out;
}

namespace type_hint_type_name {

ParseResult<TypeHintType> ty(std::string_view s) { return ty_at(s, 0); }

ParseResult<std::string_view> ty_name(std::string_view s) {
  // n counts the accepted bytes. The result is a slice of s, so it is valid only as long as the
  // source text.
  std::size_t n = 0;
  while (n < s.size() && s[n] == '*') ++n;
  const auto is_start = [](char c) { return internal::is_ascii_letter(c) || c == '_'; };
  // The size test must come first, since a text of stars alone leaves n at the end. The error
  // points behind the stars, not at them.
  if (n == s.size() || !is_start(s[n])) {
    return tl::unexpected(error_at(s.substr(n), ErrorKind::kCharClass));
  }
  ++n;
  while (n < s.size() && (is_start(s[n]) || internal::is_ascii_digit(s[n]))) ++n;
  return Parsed<std::string_view>{s.substr(0, n), s.substr(n)};
}

}  // namespace type_hint_type_name

ParseResult<instruction::TypeHint> type_hint_body(std::string_view s) {
  instruction::TypeHint hint;

  // The variable name.
  if (s.empty() || !is_variable_start(internal::next_char(s).code)) {
    AssemblyError e = error_at(s, ErrorKind::kCharClass);
    // Both messages point at the same place, the specific one first and the general one after it.
    add_context(e, s,
                "type hint's variable name must start with a lowercase alphabetic character or "
                "`_`");
    return final_error(add_context(e, s, "type hint requires variable's name"));
  }
  std::size_t n = internal::next_char(s).length;
  while (n < s.size()) {
    const internal::Char c = internal::next_char(s.substr(n));
    if (!is_variable_char(c.code)) break;
    // Advances by the whole encoded character, so a multi-byte letter is never split.
    n += c.length;
  }
  hint.variable_name = std::string(s.substr(0, n));
  // Only white space is skipped here; a comment between the variable name and ":" or "=" is a
  // syntax error.
  Rest r = whitespace0(s.substr(n));

  // The optional type.
  if (r.starts_with(':')) {
    // r stays at the ":" until the type has been read, so the error context below points at the
    // colon.
    auto type = type_hint_type_name::ty(comment_or_whitespace0(r.substr(1)));
    if (!type)
      return final_error(add_context(type.error(), r, "type hint's type name is malformed"));
    hint.type_name = type->value.to_string();
    r = whitespace0(type->rest);
  }

  if (!r.starts_with('=')) return final_error(r, ErrorKind::kTag, "syntax error");
  r = comment_or_whitespace0(r.substr(1));
  if (!r.starts_with("stack")) return final_error(r, ErrorKind::kTag, "syntax error");
  r.remove_prefix(5);
  // The bracket must follow "stack" directly; "stack [0]" is refused.
  if (!r.starts_with('[')) return final_error(r, ErrorKind::kTag, "syntax error");
  r = comment_or_whitespace0(r.substr(1));

  const auto start = internal::u64_number(r);
  if (!start) {
    AssemblyError e = start.error();
    return final_error(
        add_context(e, r, "type hint requires a stack position (or range) indicator"));
  }
  hint.starting_index = start->value;
  r = whitespace0(start->rest);

  std::optional<uint64_t> end;
  if (r.starts_with("..")) {
    // Keeps the position of ".." because r moves on, and the outer of the two messages below
    // points at the dots.
    const Rest dots = r;
    r = comment_or_whitespace0(r.substr(2));
    const auto end_index = internal::u64_number(r);
    if (!end_index) {
      AssemblyError e = end_index.error();
      add_context(e, r, "type hint with range indicator requires a range end");
      return final_error(add_context(e, dots, "type hint's stack range indicator is malformed"));
    }
    end = end_index->value;
    r = whitespace0(end_index->rest);
  }
  r = whitespace0(r);

  if (!r.starts_with(']')) {
    return final_error(r, ErrorKind::kTag,
                       "type hint requires closing bracket for stack position (or range) "
                       "indicator");
  }
  r = comment_or_whitespace0(r.substr(1));

  // The end is exclusive: 1..6 gives 6 - 1 = 5. Without a range the length keeps its initial
  // value, which the tests expect to be 1.
  if (end) {
    // Also keeps the unsigned subtraction below from wrapping, as 3..2 would. The check runs after
    // "]" and the separator are consumed, so its error points behind them.
    if (*end <= hint.starting_index) {
      return final_error(internal::context_error_at(
          r, "type hint's stack range indicator must be non-empty", ErrorSeverity::kFinal));
    }
    hint.length = *end - hint.starting_index;
  }
  return Parsed<instruction::TypeHint>{std::move(hint), r};
}

}  // namespace orvik_isa::parser
