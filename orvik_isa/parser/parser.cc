/*
 * Turns assembly text into tokens. tokenize skips leading comments and white space, then calls
 * token repeatedly; token tries a label, an instruction, a breakpoint, a type hint and an error id
 * in that order. An alternative passes by returning an empty optional and stops the parse by
 * returning an error. The instruction, breakpoint and error id readers also take the separator
 * after them, and a label skips what follows its colon, so the next round begins at the next
 * token. The conversions at the end strip the source views and leave items that own their text.
 */
#include "orvik_isa/parser/parser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "lumera/panic.h"
#include "orvik_isa/parser/internal/lexer.h"
#include "orvik_isa/parser/type_hint.h"

namespace orvik_isa::parser {
namespace {

using instruction::AnInstruction;
using instruction::ArgumentKind;
using instruction::AssertionErrorId;
using instruction::BFieldElement;
using instruction::InstructionKind;
using instruction::LabelledInstruction;
using instruction::StackRegister;
using instruction::WordCount;
using internal::add_context;
using internal::comment_or_whitespace0;
using internal::comment_or_whitespace1;
using internal::context_error_at;
using internal::error_at;
using internal::make_final;
using internal::Rest;
using Labelled = AnInstruction<std::string>;

constexpr std::string_view kNoTokenMessage = "expected label, instruction, or end of file";
constexpr std::string_view kIllegalLabelMessage = "label must be neither instruction nor keyword";

struct Mnemonic {
  std::string_view text;
  InstructionKind kind;
};

// The mnemonics sorted by text, for binary search.
constexpr auto kSortedMnemonics = [] {
  std::array<Mnemonic, instruction::kNumInstructions> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The position in kInstructionInfo becomes the enum value, so that table and InstructionKind
    // must keep the same order.
    table[i] = {instruction::kInstructionInfo[i].mnemonic, static_cast<InstructionKind>(i)};
  }
  std::sort(table.begin(), table.end(),
            [](const Mnemonic& a, const Mnemonic& b) { return a.text < b.text; });
  return table;
}();

// The lower bound is the first mnemonic not less than the word, so it may be a different, greater
// one or the end of the table; both mean that the word is no mnemonic.
std::optional<InstructionKind> find_mnemonic(std::string_view word) {
  const auto it =
      std::lower_bound(kSortedMnemonics.begin(), kSortedMnemonics.end(), word,
                       [](const Mnemonic& m, std::string_view w) { return m.text < w; });
  if (it == kSortedMnemonics.end() || it->text != word) return std::nullopt;
  return it->kind;
}

// A token and the text after it; none when the text is not that kind of token (a
// recoverable failure, whose entries no caller sees); an error when the failure is final.
using TokenResult = tl::expected<std::optional<Parsed<LabelledInstruction>>, AssemblyError>;

// Forces the severity to final, since the lexer builds its errors as recoverable.
tl::unexpected<AssemblyError> final_error(AssemblyError e) {
  return tl::unexpected(make_final(std::move(e)));
}

TokenResult label_token(Rest s) {
  const auto name = internal::label_addr(s);
  if (!name) return std::nullopt;
  const Rest colon = internal::whitespace0(name->rest);
  // White space may stand before the colon but a comment may not. A name without a colon is passed
  // on, so that the same word can still be read as an instruction or keyword.
  if (!colon.starts_with(':')) return std::nullopt;
  const Rest r = comment_or_whitespace0(colon.substr(1));
  // The name is checked once the colon has shown that a label was meant. The error points after
  // the colon and what was skipped behind it: offset 6 in "push: halt".
  if (is_reserved_word(name->value)) {
    return final_error(context_error_at(r, kIllegalLabelMessage, ErrorSeverity::kFinal));
  }
  return Parsed<LabelledInstruction>{LabelledInstruction::label(std::string(name->value)), r};
}

// A word count: exactly one digit 1 to 5, then the mandatory separator.
ParseResult<WordCount> number_of_words(Rest s) {
  const std::size_t n = internal::count_ascii_digits(s);
  if (n == 0) return final_error(error_at(s, ErrorKind::kDigit));
  const Rest after = s.substr(n);
  // n covers the whole digit run, so "01" and "10" are refused instead of being read as a shorter
  // number. The error points behind the digits.
  if (n != 1 || s[0] < '1' || s[0] > '5') {
    return final_error(context_error_at(after, "using an out-of-bounds argument (1-5 allowed)",
                                        ErrorSeverity::kFinal));
  }
  const auto r = comment_or_whitespace1(after);
  if (!r) return final_error(r.error());
  // The enumerators count from 0, so the digit 5 becomes the value 4.
  return Parsed<WordCount>{static_cast<WordCount>(s[0] - '1'), *r};
}

// A register: "0" to "9" or "10" to "15" (no leading zeros), then the mandatory separator.
ParseResult<StackRegister> stack_register(Rest s) {
  const std::size_t n = internal::count_ascii_digits(s);
  if (n == 0) return final_error(error_at(s, ErrorKind::kDigit));
  const Rest after = s.substr(n);
  int index = -1;
  if (n == 1) index = s[0] - '0';
  // "15" gives 10 + 5. "07", "16" and runs of three or more digits leave the index at -1 and are
  // refused below.
  if (n == 2 && s[0] == '1' && s[1] <= '5') index = 10 + (s[1] - '0');
  if (index < 0) {
    return final_error(context_error_at(after, "using an out-of-bounds stack register (0-15 exist)",
                                        ErrorSeverity::kFinal));
  }
  const auto r = comment_or_whitespace1(after);
  if (!r) return final_error(r.error());
  return Parsed<StackRegister>{static_cast<StackRegister>(index), *r};
}

// A signed integer v with -p < v < p, then the mandatory separator; v < 0 stands for p + v.
ParseResult<BFieldElement> field_element(Rest s) {
  auto v = internal::signed_integer(s);
  // This message covers missing digits and numbers beyond 128 bits; a number that fits 128 bits
  // but not the field gets the other message below.
  if (!v) return final_error(add_context(v.error(), s, "expected a reasonably-sized integer"));
  const auto r = comment_or_whitespace1(v->rest);
  if (!r) return final_error(r.error());
  constexpr __int128 kMax = BFieldElement::kP - 1;
  // The range is tested after the separator was read, so its error points at the text behind the
  // separator, and a missing separator is reported first.
  if (v->value > kMax || v->value < -kMax) {
    return final_error(context_error_at(*r, "out-of-bounds constant", ErrorSeverity::kFinal));
  }
  // The sum is formed in 128 bits: -1 becomes p - 1, and the smallest accepted value, -(p - 1),
  // becomes 1.
  const uint64_t canonical = v->value >= 0 ? static_cast<uint64_t>(v->value)
                                           : static_cast<uint64_t>(BFieldElement::kP + v->value);
  return Parsed<BFieldElement>{BFieldElement(canonical), *r};
}

// Joins an argument reader to the factory for its instruction. The factory runs only if the
// argument was read; an error passes through with its severity and entries unchanged.
template <typename T, typename Make>
TokenResult with_argument(ParseResult<T> arg, Make make) {
  if (!arg) return tl::unexpected(std::move(arg.error()));
  return Parsed<LabelledInstruction>{make(arg->value), arg->rest};
}

TokenResult instruction_token(Rest s) {
  // Only the mnemonic that spans the whole run of [a-z0-9_] can be followed by a separator,
  // so the run selects the one candidate.
  std::size_t n = 0;
  while (n < s.size() &&
         ((s[n] >= 'a' && s[n] <= 'z') || internal::is_ascii_digit(s[n]) || s[n] == '_')) {
    ++n;
  }
  const auto kind = find_mnemonic(s.substr(0, n));
  if (!kind) return std::nullopt;
  const auto after_mnemonic = comment_or_whitespace1(s.substr(n));
  // The mnemonic alone does not commit the parse: without a separator, as in "add-", the later
  // alternatives are still tried. Once the separator is there, a bad argument is final.
  if (!after_mnemonic) return std::nullopt;
  const Rest r = *after_mnemonic;

  switch (instruction::info(*kind).argument) {
    case ArgumentKind::kNone: return Parsed<LabelledInstruction>{Labelled(*kind), r};
    case ArgumentKind::kWordCount:
      return with_argument(number_of_words(r),
                           [&](WordCount w) { return Labelled::with_word_count(*kind, w); });
    case ArgumentKind::kStackRegister:
      return with_argument(stack_register(r), [&](StackRegister reg) {
        return Labelled::with_stack_register(*kind, reg);
      });
    case ArgumentKind::kElement:
      return with_argument(field_element(r),
                           [&](BFieldElement e) { return Labelled::with_element(*kind, e); });
    case ArgumentKind::kDestination: {
      const auto target = internal::label_addr(r);
      if (!target) return final_error(target.error());
      const auto after_target = comment_or_whitespace1(target->rest);
      // A target without a separator after it passes instead of failing for good, so "call foo+"
      // ends in the general message at the start of "call".
      if (!after_target) return std::nullopt;
      if (is_reserved_word(target->value)) {
        return final_error(
            context_error_at(*after_target, kIllegalLabelMessage, ErrorSeverity::kFinal));
      }
      return Parsed<LabelledInstruction>{Labelled::call(std::string(target->value)), *after_target};
    }
  }
  return std::nullopt;
}

// A keyword and the mandatory separator after it; none if either is missing.
std::optional<Rest> keyword(Rest s, std::string_view word) {
  // The word is compared as a prefix; the separator required next is what keeps "breakhalt" from
  // being read as "break".
  if (!s.starts_with(word)) return std::nullopt;
  const auto r = comment_or_whitespace1(s.substr(word.size()));
  if (!r) return std::nullopt;
  return *r;
}

TokenResult breakpoint_token(Rest s) {
  const auto r = keyword(s, "break");
  if (!r) return std::nullopt;
  return Parsed<LabelledInstruction>{LabelledInstruction::Break{}, *r};
}

TokenResult type_hint_token(Rest s) {
  const auto r = keyword(s, "hint");
  if (!r) return std::nullopt;
  auto body = type_hint_body(*r);
  // The error keeps the severity that the body's reader gave it.
  if (!body) return tl::unexpected(std::move(body.error()));
  return Parsed<LabelledInstruction>{std::move(body->value), body->rest};
}

TokenResult error_id_token(Rest s) {
  const auto r = keyword(s, "error_id");
  if (!r) return std::nullopt;
  auto id = internal::signed_integer(*r);
  // A missing or oversized number is final, while a number without a separator after it, as in
  // "error_id 5push", only makes this alternative pass.
  if (!id) {
    return final_error(add_context(id.error(), *r, "expected a valid error ID of type i128"));
  }
  const auto after = comment_or_whitespace1(id->rest);
  if (!after) return std::nullopt;
  return Parsed<LabelledInstruction>{AssertionErrorId{id->value}, *after};
}

TokenResult token(Rest s) {
  // Labels must come first: in "break :add" the keyword reader would accept "break" with its
  // separator and leave the colon behind.
  for (const auto alternative :
       {label_token, instruction_token, breakpoint_token, type_hint_token, error_id_token}) {
    TokenResult r = alternative(s);
    // An error and a finished token both end the search; an empty optional moves on to the next
    // alternative.
    if (!r || *r) return r;
  }
  return std::nullopt;
}

}  // namespace

// "break" is missing from the list, so it can name a label and be a call target as well as stand
// alone as a breakpoint.
bool is_reserved_word(std::string_view name) {
  return find_mnemonic(name).has_value() || name == "hint" || name == "error_id" ||
         name == "error_message";
}

tl::expected<std::vector<InstructionToken>, AssemblyError> tokenize(std::string_view source) {
  std::vector<InstructionToken> tokens;
  Rest s = comment_or_whitespace0(source);
  while (!s.empty()) {
    TokenResult r = token(s);
    if (!r) return tl::unexpected(std::move(r.error()));
    if (!*r) {
      // No alternative matched, so the error gets two entries at the same place: the end of text
      // that was not reached, then the context message. It stays recoverable.
      AssemblyError e = error_at(s, ErrorKind::kEof);
      return tl::unexpected(add_context(e, s, kNoTokenMessage));
    }
    // s still marks the start of this token here, so it must be stored before it moves on. Only
    // the value is moved out of r; its rest stays usable for the next line.
    tokens.push_back(InstructionToken{std::move((*r)->value), s});
    s = (*r)->rest;
  }
  return tokens;
}

std::vector<LabelledInstruction> to_labelled_instructions(
    const std::vector<InstructionToken>& tokens) {
  std::vector<LabelledInstruction> out;
  out.reserve(tokens.size());
  for (const InstructionToken& t : tokens) out.push_back(t.to_labelled_instruction());
  return out;
}

// Moves the items out, which avoids copying their text; the tokens passed in are left with
// moved-from items.
std::vector<LabelledInstruction> to_labelled_instructions(std::vector<InstructionToken>&& tokens) {
  std::vector<LabelledInstruction> out;
  out.reserve(tokens.size());
  for (InstructionToken& t : tokens) out.push_back(std::move(t.item));
  return out;
}

std::vector<LabelledInstruction> parse_or_panic(std::string_view code) {
  auto tokens = tokenize(code);
  if (!tokens) {
    // The error's text is built while the code it views still exists. The dereference below relies
    // on panic_fmt not returning.
    lumera::panic_fmt("called `Result::unwrap()` on an `Err` value: {}",
                      tokens.error().to_string());
  }
  return to_labelled_instructions(std::move(*tokens));
}

}  // namespace orvik_isa::parser
