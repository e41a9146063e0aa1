/*
 * Checks which type hints are read, what they are read into and where the refused ones report
 * their errors. Most tests send a full "hint ..." text through tokenize(), so they cover the
 * keyword and the body together; one calls the type parser directly. The accepted and refused
 * texts stand in tables, and the refused ones pin both the messages and their byte offsets. The
 * last tests cover printing a hint and reading it again, and the nesting limit.
 */
#include "orvik_isa/parser/type_hint.h"

#include <gtest/gtest.h>

#include "orvik_isa/parser/parser.h"

namespace orvik_isa::parser {
namespace {

using instruction::InstructionKind;
using instruction::LabelledInstruction;
using instruction::TypeHint;
// All 64 bits set, 18446744073709551615, the largest index a hint can name.
constexpr uint64_t kMaxU64 = ~uint64_t{0};

// The messages are spelled out again here instead of being shared with the parser, so a change of
// wording there must be repeated in these constants.
constexpr std::string_view kVarStart =
    "type hint's variable name must start with a lowercase alphabetic character or `_`";
constexpr std::string_view kVarRequired = "type hint requires variable's name";
constexpr std::string_view kTypeMalformed = "type hint's type name is malformed";
constexpr std::string_view kSyntax = "syntax error";
constexpr std::string_view kPosition = "type hint requires a stack position (or range) indicator";
constexpr std::string_view kRangeEnd = "type hint with range indicator requires a range end";
constexpr std::string_view kRangeMalformed = "type hint's stack range indicator is malformed";
constexpr std::string_view kBracket =
    "type hint requires closing bracket for stack position (or range) indicator";
constexpr std::string_view kRangeEmpty = "type hint's stack range indicator must be non-empty";

TEST(TypeHint, AcceptedHints) {
  struct Case {
    std::string_view text;
    // The initializers below give the starting index, the length, the type name and the variable
    // name, in that order. "stack[1..6]" is thus {1, 5, ...}: a start and a length, not a start
    // and an end.
    TypeHint expected;
  };
  // Besides plain forms, the table holds names with two-byte characters, comments and line breaks
  // in the gaps that allow them, and the largest 64-bit index both alone and as a range end.
  const Case kCases[] = {
      {"hint x = stack[2]", {2, 1, std::nullopt, "x"}},
      {"hint d: Digest = stack[1..6]", {1, 5, "Digest", "d"}},
      {"hint a = stack[3..5]", {3, 2, std::nullopt, "a"}},
      {"hint left: Pointer = stack[0]", {0, 1, "Pointer", "left"}},
      {"hint _\xC3\xA9\xC2\xB2_9 = stack[0]", {0, 1, std::nullopt, "_\xC3\xA9\xC2\xB2_9"}},
      {"hint x\n:\tT\n=\nstack[7]", {7, 1, "T", "x"}},
      {"hint v =/*c*/stack[ /*c*/ 0 .. /*d*/ 5 ]", {0, 5, std::nullopt, "v"}},
      {"hint v:/*c*/T = stack[100..200]", {100, 100, "T", "v"}},
      {"hint v = stack[18446744073709551615]", {kMaxU64, 1, std::nullopt, "v"}},
      {"hint v = stack[18446744073709551614..18446744073709551615]",
       {kMaxU64 - 1, 1, std::nullopt, "v"}},
      // Types are stored normalized.
      {"hint v: Vec < u32 , /*c*/ Foo<A,B,> , > = stack[0]", {0, 1, "Vec<u32, Foo<A, B>>", "v"}},
      {"hint v: Foo /* c */ <A> = stack[0]", {0, 1, "Foo<A>", "v"}},
      {"hint v: Foo< > = stack[0]", {0, 1, "Foo<>", "v"}},
      {"hint v: Foo</**/> = stack[0]", {0, 1, "Foo<>", "v"}},
      {"hint v: **_T9 = stack[0]", {0, 1, "**_T9", "v"}},
      {"hint v: A<B<C<D>>> = stack[0]", {0, 1, "A<B<C<D>>>", "v"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    const auto tokens = tokenize(c.text);
    ASSERT_TRUE(tokens.has_value()) << tokens.error().to_string();
    // The whole text must become a single token; a leftover piece read as something else would
    // show up here.
    ASSERT_EQ(tokens->size(), 1u);
    EXPECT_EQ((*tokens)[0].item, LabelledInstruction(c.expected));
  }
}

// The separator after "]" may be empty, so "halt" starts right behind the bracket and still
// becomes its own instruction.
TEST(TypeHint, NextTokenMayFollowTheBracketDirectly) {
  const auto tokens = tokenize("hint v = stack[0]halt");
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(to_labelled_instructions(*tokens),
            (std::vector<LabelledInstruction>{
                TypeHint{0, 1, std::nullopt, "v"},
                instruction::AnInstruction<std::string>(InstructionKind::Halt)}));
}

// A context message and the byte offset it points at.
struct Context {
  std::string_view message;
  std::size_t offset;
  friend bool operator==(const Context&, const Context&) = default;
  // Lets a failed comparison print the messages and offsets instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Context& c) {
    return os << "{\"" << c.message << "\" @" << c.offset << "}";
  }
};

TEST(TypeHint, RefusedHints) {
  struct Case {
    std::string_view text;
    // In the order the parser adds them, from the innermost message to the outermost.
    std::vector<Context> contexts;
  };
  // Offsets count bytes from the start of the full text, keyword included. In "hint a =
  // stack[1..]" the number is at 15, the dots at 16 and the missing range end at 18, which gives
  // the two contexts of that row. An empty range is reported after the bracket and any separator,
  // hence 21 for "stack[3..2] halt", the position of "halt".
  const Case kCases[] = {
      {"hint X = stack[0]", {{kVarStart, 5}, {kVarRequired, 5}}},
      {"hint 1x = stack[0]", {{kVarStart, 5}, {kVarRequired, 5}}},
      {"hint", {{kVarStart, 4}, {kVarRequired, 4}}},
      {"hint aB = stack[0]", {{kSyntax, 6}}},
      {"hint a-b = stack[0]", {{kSyntax, 6}}},
      {"hint a stack[0]", {{kSyntax, 7}}},
      {"hint a /*c*/ = stack[0]", {{kSyntax, 7}}},
      {"hint a = stak[0]", {{kSyntax, 9}}},
      {"hint a = stack [0]", {{kSyntax, 14}}},
      {"hint a = stack[]", {{kPosition, 15}}},
      {"hint a = stack[-1]", {{kPosition, 15}}},
      {"hint a = stack[18446744073709551616]", {{kPosition, 15}}},
      {"hint a = stack[1..]", {{kRangeEnd, 18}, {kRangeMalformed, 16}}},
      {"hint a = stack[1.. 18446744073709551616]", {{kRangeEnd, 19}, {kRangeMalformed, 16}}},
      {"hint a = stack[3..3]", {{kRangeEmpty, 20}}},
      {"hint a = stack[3..2] halt", {{kRangeEmpty, 21}}},
      {"hint a = stack[0", {{kBracket, 16}}},
      {"hint a = stack[0 /*c*/]", {{kBracket, 17}}},
      {"hint a = stack[0 /*c*/..2]", {{kBracket, 17}}},
      {"hint a: = stack[0]", {{kTypeMalformed, 6}}},
      {"hint a:= stack[0]", {{kTypeMalformed, 6}}},
      {"hint a: ** = stack[0]", {{kTypeMalformed, 6}}},
      {"hint a: \xC3\xA9 = stack[0]", {{kTypeMalformed, 6}}},
      {"hint a: Foo<> = stack[0]", {{kSyntax, 11}}},
      {"hint a: Foo<,A> = stack[0]", {{kSyntax, 11}}},
      {"hint a: Foo<A B> = stack[0]", {{kSyntax, 11}}},
      {"hint a: Foo /*c*/ = stack[0]", {{kSyntax, 12}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    const auto got = tokenize(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().severity, ErrorSeverity::kFinal);
    std::vector<Context> contexts;
    // Only context entries are compared. The low-level entries are left out of the table, so their
    // number and kinds may change without touching it.
    for (const AssemblyErrorEntry& e : got.error().entries) {
      if (e.kind == ErrorKind::kContext) contexts.push_back({e.message, offset_in(c.text, e)});
    }
    EXPECT_EQ(contexts, c.contexts) << got.error().to_string();
    // Every message follows the low-level entry of the step that failed, except the checks
    // made after a value was read.
    ASSERT_FALSE(got.error().entries.empty());
    // Looking at the first context is enough, because the empty-range message appears without any
    // other context.
    if (c.contexts.front().message != kRangeEmpty) {
      EXPECT_NE(got.error().entries.front().kind, ErrorKind::kContext);
    }
  }
}

TEST(TypeHint, TypeDisplayKeepsPlainAndEmptyGenericApart) {
  // A plain type leaves the white space behind it unread; the parser looks past it for "<" but
  // falls back to the end of the name.
  const auto plain = type_hint_type_name::ty("Foo = x");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->value, (TypeHintType{"Foo", std::nullopt}));
  EXPECT_EQ(plain->rest, " = x");
  // The space is what makes this an empty generic type; "Foo<>rest" would be read as plain "Foo".
  const auto empty = type_hint_type_name::ty("Foo< >rest");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->value, (TypeHintType{"Foo", std::vector<TypeHintType>{}}));
  EXPECT_EQ(empty->value.to_string(), "Foo<>");
  EXPECT_EQ(empty->rest, "rest");
  // A star must be followed by a letter or "_", so neither form fits. The alternative marker comes
  // last because ty_at() appends it after both have failed.
  const auto none = type_hint_type_name::ty("*9");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().severity, ErrorSeverity::kRecoverable);
  EXPECT_EQ(none.error().entries.back().kind, ErrorKind::kAlt);
}

// The printed form of every hint reads back, except a type text with "<>".
TEST(TypeHint, PrintedHintsReadBack) {
  // Type names must already be in normalized form, with ", " between arguments, since the parser
  // stores the normalized text and the comparison is exact. In the last row start plus length is
  // exactly the largest 64-bit value, so the end of the range does not overflow.
  const TypeHint kHints[] = {
      {2, 1, std::nullopt, "x"},
      {1, 5, "Digest", "d"},
      {0, 3, "Vec<u32, *Foo<T>>", "_v9"},
      {kMaxU64 - 1, 1, "T", "big"},
  };
  for (const TypeHint& h : kHints) {
    SCOPED_TRACE(h.to_string());
    const std::string text = h.to_string();
    const auto tokens = tokenize(text);
    ASSERT_TRUE(tokens.has_value()) << tokens.error().to_string();
    EXPECT_EQ(to_labelled_instructions(*tokens), std::vector<LabelledInstruction>{h});
  }
  // The printed "Foo<>" has no separator between its brackets, so the parser takes only "Foo" and
  // fails at "<", where it expects "=".
  const TypeHint with_empty_generic{0, 1, "Foo<>", "x"};
  const std::string text = with_empty_generic.to_string();
  const auto refused = tokenize(text);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().context_messages(), std::vector<std::string_view>{kSyntax});
}

TEST(TypeHint, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // For example, nested(2) is "hint a: A<A<B>> = stack[0]".
  const auto nested = [](int depth) {
    std::string s = "hint a: ";
    for (int i = 0; i < depth; ++i) s += "A<";
    s += "B";
    for (int i = 0; i < depth; ++i) s += ">";
    return s + " = stack[0]";
  };
  // Exactly at the limit: the generics take depths 0 to 63, and the innermost "B" is a plain type
  // at depth 64.
  const std::string fits = nested(kMaxTypeNesting);
  const auto ok = tokenize(fits);
  ASSERT_TRUE(ok.has_value()) << ok.error().to_string();
  // One level more makes the "A" at depth 64 plain, and the "<" behind it is not the ">" its
  // parent needs. Each enclosing level then falls back to a plain name in turn, leaving "A"
  // followed by "<" and one syntax error. With 200,000 levels the result is the same, because the
  // descent stops at the limit.
  for (const int depth : {kMaxTypeNesting + 1, 200'000}) {
    SCOPED_TRACE(depth);
    // Kept in a named string because parsing works on views of the text, which must outlive the
    // result.
    const std::string text = nested(depth);
    const auto got = tokenize(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().severity, ErrorSeverity::kFinal);
    EXPECT_EQ(got.error().context_messages(), std::vector<std::string_view>{kSyntax});
  }
}

}  // namespace
}  // namespace orvik_isa::parser
