/*
 * Reads text from its front: white space and names are decoded one UTF-8 character at a time,
 * while comments and ASCII digits are handled as plain bytes. Successful readers hand back the
 * text after the part they took, so calls can be chained. An invalid byte belongs to no character
 * class and therefore stops names and white-space runs, yet it may stand inside a comment. A
 * failing reader returns an error whose first entry is the primitive step that failed; context
 * entries follow it.
 */
#include "orvik_isa/parser/internal/lexer.h"

#include <unicode/uchar.h>

namespace orvik_isa::parser::internal {

Char next_char(Rest s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t code;
  char32_t min;  // the smallest code point of that length (shorter forms are invalid)
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {Char::kInvalid, 1};
  }
  // A sequence cut off by the end of the text counts as one invalid byte, and reading resumes at
  // the next byte.
  if (s.size() < length) return {Char::kInvalid, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {Char::kInvalid, 1};
    // Continuation bytes add six bits each: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (b & 0x3F);
  }
  // An overlong form, a surrogate or a value past U+10FFFF takes up one byte, so C0 80 is read as
  // two invalid characters.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {Char::kInvalid, 1};
  }
  return {code, length};
}

bool is_whitespace(char32_t c) {
  // The Unicode White_Space property: 25 code points.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  // kInvalid would become a negative UChar32, so it is answered before the ICU call.
  if (c == Char::kInvalid) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return is_ascii_digit(c);
  if (c == Char::kInvalid) return false;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_lowercase_letter(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  if (c == Char::kInvalid) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) &&
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

AssemblyError error_at(Rest at, ErrorKind kind, ErrorSeverity severity) {
  return AssemblyError{severity, {{at, kind, {}}}};
}

AssemblyError context_error_at(Rest at, std::string_view message, ErrorSeverity severity) {
  return AssemblyError{severity, {{at, ErrorKind::kContext, message}}};
}

AssemblyError& add_context(AssemblyError& e, Rest at, std::string_view message) {
  e.entries.push_back({at, ErrorKind::kContext, message});
  return e;
}

Rest whitespace0(Rest s) {
  while (!s.empty()) {
    const Char c = next_char(s);
    if (!is_whitespace(c.code)) break;
    s.remove_prefix(c.length);
  }
  return s;
}

std::optional<Rest> comment(Rest s) {
  if (s.size() < 2 || s[0] != '/') return std::nullopt;
  if (s[1] == '/') {
    // The line break stays in the result and is skipped as white space afterwards.
    const std::size_t end = s.find_first_of("\n\r", 2);
    const std::size_t body_end = end == Rest::npos ? s.size() : end;
    if (body_end == 2) return std::nullopt;  // the body must not be empty
    return s.substr(body_end);
  }
  if (s[1] == '*') {
    // Searching from index 2 keeps the opening star from also serving as the closing one. The
    // first closing pair ends the comment, so comments do not nest.
    const std::size_t close = s.find("*/", 2);
    if (close == Rest::npos) return std::nullopt;
    return s.substr(close + 2);
  }
  return std::nullopt;
}

Rest comment_or_whitespace0(Rest s) {
  while (!s.empty()) {
    // A comment or a white-space run takes at least one byte, so the loop makes progress and ends
    // where neither starts.
    if (const auto after = comment(s)) {
      s = *after;
      continue;
    }
    const Rest after = whitespace0(s);
    if (after.size() == s.size()) break;
    s = after;
  }
  return s;
}

tl::expected<Rest, AssemblyError> comment_or_whitespace1(Rest s) {
  // The end of the text counts as a separator, so the last token needs nothing after it.
  if (s.empty()) return s;
  const Rest after = comment_or_whitespace0(s);
  if (after.size() == s.size()) return tl::unexpected(error_at(s, ErrorKind::kSeparator));
  return after;
}

ParseResult<std::string_view> label_addr(Rest s) {
  if (s.empty()) {
    return tl::unexpected(add_context(error_at(s, ErrorKind::kCharClass), s, kLabelStartMessage));
  }
  const Char first = next_char(s);
  if (!(first.code == '_' || is_alphabetic(first.code))) {
    return tl::unexpected(add_context(error_at(s, ErrorKind::kCharClass), s, kLabelStartMessage));
  }
  std::size_t n = first.length;
  while (n < s.size()) {
    const Char c = next_char(s.substr(n));
    if (!(c.code == '_' || c.code == '-' || is_alphanumeric(c.code))) break;
    n += c.length;
  }
  return Parsed<std::string_view>{s.substr(0, n), s.substr(n)};
}

std::size_t count_ascii_digits(Rest s) {
  std::size_t n = 0;
  while (n < s.size() && is_ascii_digit(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

ParseResult<uint64_t> u64_number(Rest s) {
  const std::size_t n = count_ascii_digits(s);
  if (n == 0) return tl::unexpected(error_at(s, ErrorKind::kDigit));
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Both steps are checked: 1844674407370955161 times 10 fits, adding 5 gives the maximum 2^64 -
    // 1, and adding 6 overflows.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, d, &v)) {
      return tl::unexpected(error_at(s, ErrorKind::kNumberTooLarge));
    }
  }
  return Parsed<uint64_t>{v, s.substr(n)};
}

ParseResult<__int128> signed_integer(Rest s) {
  using u128 = unsigned __int128;
  const bool negative = !s.empty() && s[0] == '-';
  const std::size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  const std::size_t n = count_ascii_digits(s.substr(sign));
  if (n == 0) return tl::unexpected(error_at(s, ErrorKind::kDigit));
  // The magnitude may reach 2^127 for a negative number, 2^127 - 1 otherwise.
  const u128 limit = (u128{1} << 127) - (negative ? 0 : 1);
  u128 magnitude = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto d = static_cast<unsigned>(s[sign + i] - '0');
    // This is magnitude * 10 + d > limit, rearranged so that nothing overflows. The positive limit
    // ends in 727, so a number ending in 728 after the same digits is refused; the negative limit
    // accepts it.
    if (magnitude > (limit - d) / 10) {
      return tl::unexpected(error_at(s, ErrorKind::kNumberTooLarge));
    }
    magnitude = magnitude * 10 + d;
  }
  // Negating in unsigned arithmetic lets a magnitude of 2^127 become the smallest signed value,
  // which has no positive signed counterpart.
  const __int128 v =
      negative ? static_cast<__int128>(u128{0} - magnitude) : static_cast<__int128>(magnitude);
  return Parsed<__int128>{v, s.substr(sign + n)};
}

}  // namespace orvik_isa::parser::internal
