/*
 * Tests the assembler front end from text to labelled instructions. Tables of accepted and refused
 * texts fix the items, severities, context messages and byte offsets; loops over the instruction
 * table cover separators and reserved names; random listings are printed and read back. Most
 * checks go through tokenize, with parse_ok turning accepted text into items and contexts_of
 * reducing an error to its messages and offsets. Other tests cover entry order, the lifetime of
 * views and items, the refused temporary string, and the panic on a bad text.
 */
#include "orvik_isa/parser/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "lumera/panic.h"

namespace orvik_isa::parser {
namespace {

using instruction::AnInstruction;
using instruction::AssertionErrorId;
using instruction::BFieldElement;
using instruction::InstructionKind;
using instruction::LabelledInstruction;
using instruction::StackRegister;
using instruction::TypeHint;
using instruction::WordCount;
using testing::HasSubstr;
using testing::ThrowsMessage;
using K = InstructionKind;
using L = AnInstruction<std::string>;
using Items = std::vector<LabelledInstruction>;
constexpr uint64_t kP = BFieldElement::kP;
constexpr ErrorSeverity kRecoverable = ErrorSeverity::kRecoverable;
constexpr ErrorSeverity kFinal = ErrorSeverity::kFinal;

// The messages are written out here and not taken from the parser, so a changed wording there
// makes the refusal tests fail.
constexpr std::string_view kNoToken = "expected label, instruction, or end of file";
constexpr std::string_view kIllegalLabel = "label must be neither instruction nor keyword";
constexpr std::string_view kLabelStart = "label must start with an alphabetic character or `_`";
constexpr std::string_view kWordCountBounds = "using an out-of-bounds argument (1-5 allowed)";
constexpr std::string_view kRegisterBounds = "using an out-of-bounds stack register (0-15 exist)";
constexpr std::string_view kBadInteger = "expected a reasonably-sized integer";
constexpr std::string_view kConstantBounds = "out-of-bounds constant";
constexpr std::string_view kBadErrorId = "expected a valid error ID of type i128";

LabelledInstruction label(const char* name) { return LabelledInstruction::label(name); }
LabelledInstruction op(K kind) { return L(kind); }
LabelledInstruction push(uint64_t v) { return L::push(BFieldElement(v)); }

// A text that does not parse records a failure and yields an empty list instead of ending the
// test, so the remaining rows of a table still run. The tokens are passed as an lvalue, which
// picks the copying conversion.
Items parse_ok(std::string_view text) {
  auto tokens = tokenize(text);
  EXPECT_TRUE(tokens.has_value()) << (tokens ? "" : tokens.error().to_string());
  if (!tokens) return {};
  return to_labelled_instructions(*tokens);
}

TEST(Tokenize, AcceptedTexts) {
  struct Case {
    std::string_view text;
    Items expected;
  };
  // Negative elements are expected as p plus the value, so -18446744069414584320, which is -(p -
  // 1), gives 1. The two long error ids are the limits of a signed 128-bit number: all ones
  // shifted right by one is 2^127 - 1, and bit 127 alone is -2^127. In the row with three uses of
  // "break", the colon makes the first a label, "call" makes the second a target, and the third is
  // a breakpoint.
  const Case kCases[] = {
      {"", {}},
      {"  \n\t// only a comment\n/* and a\nblock */  ", {}},
      {"push 1 addi -1 pop 5", {push(1), L::addi(BFieldElement(kP - 1)), L::pop(WordCount::N5)}},
      // Word boundaries: the separator after a mnemonic decides.
      {"addi 5 add", {L::addi(BFieldElement(5)), op(K::Add)}},
      {"pop_count pop 1", {op(K::PopCount), L::pop(WordCount::N1)}},
      {"recurse_or_return recurse assert_vector assert",
       {op(K::RecurseOrReturn), op(K::Recurse), op(K::AssertVector), op(K::Assert)}},
      {"sponge_absorb_mem sponge_absorb merkle_step_mem merkle_step",
       {op(K::SpongeAbsorbMem), op(K::SpongeAbsorb), op(K::MerkleStepMem), op(K::MerkleStep)}},
      // Comments as separators, arguments on later lines.
      {"add/* c */mul", {op(K::Add), op(K::Mul)}},
      {"add//x\nmul//y\r\nhalt", {op(K::Add), op(K::Mul), op(K::Halt)}},
      {"push\n// the argument follows\n  3", {push(3)}},
      {"/**/halt", {op(K::Halt)}},
      {"/* a /* b */ halt", {op(K::Halt)}},
      {"nop// a body and no line break", {op(K::Nop)}},
      {"// \xFF\xC3 not UTF-8\nhalt /*\x80*/", {op(K::Halt)}},
      {"push 1", {push(1)}},
      // Numbers.
      {"push -0 push +007 push 256", {push(0), push(7), push(256)}},
      {"push 18446744069414584320 push -18446744069414584320", {push(kP - 1), push(1)}},
      {"push 00000000000000000257 push -256", {push(257), push(kP - 256)}},
      {"dup 15 swap 0 pick 10 place 9 divine 2 read_mem 3 write_mem 4 read_io 1 write_io 5",
       {L::dup(StackRegister::ST15), L::swap(StackRegister::ST0), L::pick(StackRegister::ST10),
        L::place(StackRegister::ST9), L::divine(WordCount::N2), L::read_mem(WordCount::N3),
        L::write_mem(WordCount::N4), L::read_io(WordCount::N1), L::write_io(WordCount::N5)}},
      // Labels.
      {"foo: call foo", {label("foo"), L::call("foo")}},
      {"foo\n:", {label("foo")}},
      {"foo :add", {label("foo"), op(K::Add)}},
      {"break: call break break halt",
       {label("break"), L::call("break"), LabelledInstruction::Break{}, op(K::Halt)}},
      {"halting: push_it: hints: Push:",
       {label("halting"), label("push_it"), label("hints"), label("Push")}},
      {"\xC3\xA9tat-1: _x: call \xC3\xA9tat-1",
       {label("\xC3\xA9tat-1"), label("_x"), L::call("\xC3\xA9tat-1")}},
      // Error ids.
      {"assert error_id -7 error_id 0", {op(K::Assert), AssertionErrorId{-7}, AssertionErrorId{0}}},
      {"error_id 170141183460469231731687303715884105727",
       {AssertionErrorId{static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1)}}},
      {"error_id -170141183460469231731687303715884105728",
       {AssertionErrorId{static_cast<__int128>(static_cast<unsigned __int128>(1) << 127)}}},
      // Unicode white space: U+00A0, U+3000 and U+2028 separate.
      {"push\xC2\xA0"
       "1\xE3\x80\x80"
       "add\xE2\x80\xA8mul",
       {push(1), op(K::Add), op(K::Mul)}},
  };
  for (const Case& c : kCases) {
    // Adds the text to a failure's output, since the rows share the same expectation line.
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    EXPECT_EQ(parse_ok(c.text), c.expected);
  }
}

// The context messages of an error and the byte offsets they point at.
struct Context {
  std::string_view message;
  std::size_t offset;
  friend bool operator==(const Context&, const Context&) = default;
  // Lets a failed comparison print the message and offset instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Context& c) {
    return os << "{\"" << c.message << "\" @" << c.offset << "}";
  }
};

std::vector<Context> contexts_of(std::string_view source, const AssemblyError& e) {
  std::vector<Context> out;
  for (const AssemblyErrorEntry& entry : e.entries) {
    // Primitive entries such as kDigit are left out, so an error without context messages gives an
    // empty list.
    if (entry.kind == ErrorKind::kContext) out.push_back({entry.message, offset_in(source, entry)});
  }
  return out;
}

TEST(Tokenize, RefusedTexts) {
  struct Case {
    std::string_view text;
    ErrorSeverity severity;
    std::vector<Context> contexts;
  };
  // Recoverable rows fail because no alternative took the text, so they carry the general message
  // at the start of the token that could not be read. In "halt add 5" both instructions are
  // complete and the 5 at offset 9 starts no token. Final rows point where the reader stopped:
  // "pop 01" after its digits at 6, and "push -18446744069414584321 halt" after the separator, at
  // 5 + 21 + 1 = 27. Final rows with an empty list failed on a missing digit or separator, which
  // adds no context.
  const Case kCases[] = {
      // Comments that are none.
      {"//", kRecoverable, {{kNoToken, 0}}},
      {"halt //", kRecoverable, {{kNoToken, 5}}},
      {"halt //\nnop", kRecoverable, {{kNoToken, 5}}},
      {"//\rhalt", kRecoverable, {{kNoToken, 0}}},
      {"halt /* unclosed", kRecoverable, {{kNoToken, 5}}},
      {"/* a */ b */", kRecoverable, {{kNoToken, 8}}},
      // Word boundaries and case.
      {"ADD", kRecoverable, {{kNoToken, 0}}},
      {"add5", kRecoverable, {{kNoToken, 0}}},
      {"halt add 5", kRecoverable, {{kNoToken, 9}}},
      {"add\xE2\x80\x8Bmul", kRecoverable, {{kNoToken, 0}}},  // U+200B is no separator
      {"halt\n$", kRecoverable, {{kNoToken, 5}}},
      {"halt \xFF", kRecoverable, {{kNoToken, 5}}},  // not UTF-8: a character of no class
      {"lbl\xC3: halt", kRecoverable, {{kNoToken, 0}}},
      {"push 5add", kFinal, {}},
      {"pop 1x", kFinal, {}},
      {"pop x", kFinal, {}},
      {"pop", kFinal, {}},
      {"dup", kFinal, {}},
      // Word counts and registers.
      {"pop 0", kFinal, {{kWordCountBounds, 5}}},
      {"pop 6", kFinal, {{kWordCountBounds, 5}}},
      {"pop 01", kFinal, {{kWordCountBounds, 6}}},
      {"read_io 10 ", kFinal, {{kWordCountBounds, 10}}},
      {"dup 16", kFinal, {{kRegisterBounds, 6}}},
      {"dup 07", kFinal, {{kRegisterBounds, 6}}},
      {"swap 00", kFinal, {{kRegisterBounds, 7}}},
      {"pick 150", kFinal, {{kRegisterBounds, 8}}},
      // Elements.
      {"push 18446744069414584321", kFinal, {{kConstantBounds, 25}}},
      {"push -18446744069414584321 halt", kFinal, {{kConstantBounds, 27}}},
      {"push 170141183460469231731687303715884105728", kFinal, {{kBadInteger, 5}}},
      {"addi -170141183460469231731687303715884105728", kFinal, {{kConstantBounds, 45}}},
      {"push - 1", kFinal, {{kBadInteger, 5}}},
      {"push +", kFinal, {{kBadInteger, 5}}},
      {"push", kFinal, {{kBadInteger, 4}}},
      {"push x", kFinal, {{kBadInteger, 5}}},
      // Labels and calls.
      {"call", kFinal, {{kLabelStart, 4}}},
      {"call 1abc", kFinal, {{kLabelStart, 5}}},
      {"call -abc", kFinal, {{kLabelStart, 5}}},
      {"call push", kFinal, {{kIllegalLabel, 9}}},
      {"call hint  halt", kFinal, {{kIllegalLabel, 11}}},
      {"call foo+", kRecoverable, {{kNoToken, 0}}},
      {"push: halt", kFinal, {{kIllegalLabel, 6}}},
      {"error_message\n:", kFinal, {{kIllegalLabel, 15}}},
      {"-foo:", kRecoverable, {{kNoToken, 0}}},
      {"1abc:", kRecoverable, {{kNoToken, 0}}},
      {"foo // c\n:", kRecoverable, {{kNoToken, 0}}},
      // Keywords.
      {"error_id", kFinal, {{kBadErrorId, 8}}},
      {"error_id x", kFinal, {{kBadErrorId, 9}}},
      {"error_id 170141183460469231731687303715884105728", kFinal, {{kBadErrorId, 9}}},
      {"error_id 5push", kRecoverable, {{kNoToken, 0}}},
      {"breakhalt", kRecoverable, {{kNoToken, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    const auto got = tokenize(c.text);
    // Leaves the test at the first text that is wrongly accepted, because got.error() below needs
    // an error to exist.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().severity, c.severity);
    EXPECT_EQ(contexts_of(c.text, got.error()), c.contexts);
    // Rows without contexts must still report at least one primitive entry.
    ASSERT_FALSE(got.error().entries.empty());
  }
}

// Every instruction reads back from its text form after any other, with any separator, and a
// mnemonic followed directly by a name character is no instruction.
TEST(Tokenize, EveryMnemonicNeedsItsSeparator) {
  const auto example = [](std::size_t index) {
    const auto kind = static_cast<InstructionKind>(index);
    // A call needs a target name, so it gets one; the other kinds are built from the kind alone
    // and must print as text that reads back.
    return kind == K::Call ? L::call("f") : L(kind);
  };
  for (std::size_t a = 0; a < instruction::kNumInstructions; ++a) {
    const L first = example(a);
    SCOPED_TRACE(first.to_string());
    // Pairs are tested in both orders and with themselves, because a mnemonic may be the beginning
    // of another one, such as "pop" and "pop_count". With 46 instructions and five separators this
    // makes 46 * 46 * 5 = 10580 texts.
    for (std::size_t b = 0; b < instruction::kNumInstructions; ++b) {
      const L second = example(b);
      for (const char* separator : {" ", "\n", "/**/", "//c\n", "\xC2\xA0"}) {
        const std::string text = first.to_string() + separator + second.to_string();
        ASSERT_EQ(parse_ok(text), (Items{first, second})) << text;
      }
    }
    // "x", "5" and "_" lengthen the run of mnemonic characters, so the lookup fails. The others
    // end the run after a valid mnemonic, which then lacks its separator; the last one is U+200B,
    // which is not white space.
    for (const char* glued : {"x", "5", "_", "A", "-", "\xC3\xA9", "\xE2\x80\x8B"}) {
      // The " 1" gives a mnemonic that takes a number something to read, so the refusal comes from
      // the glued character and not from a missing argument.
      const std::string text = std::string(first.mnemonic()) + glued + " 1";
      const auto got = tokenize(text);
      ASSERT_FALSE(got.has_value()) << text;
      EXPECT_EQ(contexts_of(text, got.error()), (std::vector<Context>{{kNoToken, 0}})) << text;
    }
  }
}

TEST(Tokenize, EveryReservedWordIsRefusedAsALabel) {
  std::vector<std::string> reserved = {"hint", "error_id", "error_message"};
  for (const auto& info : instruction::kInstructionInfo) reserved.emplace_back(info.mnemonic);
  // 46 mnemonics and the three keywords; a new instruction changes this number.
  ASSERT_EQ(reserved.size(), 49u);
  for (const std::string& word : reserved) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(is_reserved_word(word));
    const std::string text = word + ": halt";
    const auto got = tokenize(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().severity, kFinal);
    // The error points past the colon and the space, two bytes behind the word.
    EXPECT_EQ(contexts_of(text, got.error()),
              (std::vector<Context>{{kIllegalLabel, word.size() + 2}}));
    // As a call target too.
    const std::string call = "call " + word;
    const auto got_call = tokenize(call);
    ASSERT_FALSE(got_call.has_value());
    EXPECT_EQ(contexts_of(call, got_call.error()),
              (std::vector<Context>{{kIllegalLabel, call.size()}}));
  }
  // "break" is a token of its own and still allowed as a label, and the check respects case.
  EXPECT_FALSE(is_reserved_word("break"));
  EXPECT_FALSE(is_reserved_word("Push"));
}

// The entry lists, innermost first, of a few errors.
TEST(Tokenize, ErrorEntriesInnermostFirst) {
  struct Entry {
    ErrorKind kind;
    std::size_t offset;
  };
  struct Case {
    std::string_view text;
    std::vector<Entry> entries;
  };
  // Where a context message exists it comes second, at the same offset as the primitive entry. For
  // "push -x" both point at the sign, although the digit is missing after it, while "push 5add"
  // points at the place where the separator should start.
  const Case kCases[] = {
      {"halt $", {{ErrorKind::kEof, 5}, {ErrorKind::kContext, 5}}},
      {"push 170141183460469231731687303715884105728",
       {{ErrorKind::kNumberTooLarge, 5}, {ErrorKind::kContext, 5}}},
      {"push -x", {{ErrorKind::kDigit, 5}, {ErrorKind::kContext, 5}}},
      {"push 5add", {{ErrorKind::kSeparator, 6}}},
      {"pop y", {{ErrorKind::kDigit, 4}}},
      {"call 9", {{ErrorKind::kCharClass, 5}, {ErrorKind::kContext, 5}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text: " << c.text);
    const auto got = tokenize(c.text);
    ASSERT_FALSE(got.has_value());
    // The sizes must match before the loop below indexes both lists.
    ASSERT_EQ(got.error().entries.size(), c.entries.size()) << got.error().to_string();
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(got.error().entries[i].kind, c.entries[i].kind) << i;
      EXPECT_EQ(offset_in(c.text, got.error().entries[i]), c.entries[i].offset) << i;
    }
  }
}

TEST(Tokenize, TokensViewTheSourceFromTheirStartAndResultsOwnTheirText) {
  // The text lives on the heap so that it can be freed while the items are still in use.
  auto source = std::make_unique<std::string>("  lbl: call lbl  // done");
  const auto tokens = tokenize(*source);
  ASSERT_TRUE(tokens.has_value());
  ASSERT_EQ(tokens->size(), 2u);
  // The view starts at the token, past the leading spaces, and runs to the end of the whole text,
  // including later tokens and the comment.
  EXPECT_EQ((*tokens)[0].source, "lbl: call lbl  // done");
  EXPECT_EQ((*tokens)[1].source, "call lbl  // done");
  const Items items = to_labelled_instructions(*tokens);
  // From here on the tokens' views dangle; the comparison below holds because the items own their
  // names.
  source.reset();
  EXPECT_EQ(items, (Items{label("lbl"), L::call("lbl")}));
}

// A temporary text cannot be tokenized: its tokens and errors would point into freed memory.
template <typename S>
concept Tokenizable = requires(S&& s) {
  // Forwarding keeps the value category, so a plain std::string type arrives as a temporary. That
  // picks the deleted overload, which makes the expression invalid and the concept false.
  tokenize(std::forward<S>(s));
};
static_assert(Tokenizable<const char*>);
// With an lvalue the template deduces a reference type, its constraint fails, and the overload
// taking a view is chosen.
static_assert(Tokenizable<std::string&>);
static_assert(Tokenizable<std::string_view>);
static_assert(!Tokenizable<std::string>);

TEST(ParseOrPanic, PanicsWithTheError) {
  EXPECT_EQ(parse_or_panic("push 2 pop 1"), (Items{push(2), L::pop(WordCount::N1)}));
  // The panic text has to contain the fixed prefix, the context message and the remaining source,
  // which begins at "bogus" because "push 2" was read.
  EXPECT_THAT(
      [] { (void)parse_or_panic("push 2 bogus"); },
      ThrowsMessage<lumera::Panic>(AllOf(HasSubstr("called `Result::unwrap()` on an `Err` value"),
                                         HasSubstr(kNoToken), HasSubstr("bogus"))));
}

// Random listings printed in their text form read back to the same items.
class RandomListing {
 public:
  // The seed fixes the sequence of draws, so a failing listing can be made again from the seed in
  // the trace.
  explicit RandomListing(uint64_t seed) : rng_(seed) {}

  Items make(std::size_t n) {
    Items items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(item());
    return items;
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps around to the largest number.
  uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }

  BFieldElement element() {
    // The three ranges meet without gap or overlap: 0 to 256, then p - 256 to p - 1, and 257 to p
    // - 257 for the rest.
    switch (below(3)) {  // the three text shapes
      case 0: return BFieldElement(below(257));
      case 1: return BFieldElement(kP - 1 - below(256));
      default: return BFieldElement(257 + below(kP - 513));
    }
  }

  std::string name() {
    static const char* const kStarts[] = {"_", "a", "Z", "\xC3\xA9", "loop", "push"};
    static const char* const kRest[] = {"_", "-", "x", "7", "\xCE\xB2", "Q"};
    while (true) {
      std::string s = kStarts[below(std::size(kStarts))];
      for (uint64_t k = below(4); k > 0; --k) s += kRest[below(std::size(kRest))];
      // "push" is among the starts and may get no further pieces, which gives a reserved word.
      // Such a name is drawn again, since the tokenizer refuses it as a label and as a call
      // target.
      if (!is_reserved_word(s)) return s;
    }
  }

  // One start character and up to three more. Digits and the two-byte letter appear only after the
  // start.
  std::string variable() {
    static const char* const kChars[] = {"_", "a", "z", "0", "9", "\xC3\xA9"};
    std::string s = below(2) ? "_" : "v";
    for (uint64_t k = below(4); k > 0; --k) s += kChars[below(std::size(kChars))];
    return s;
  }

  std::string type_text(int depth) {
    static const char* const kNames[] = {"u32", "Digest", "*Foo", "**_T9", "Vec"};
    std::string s = kNames[below(std::size(kNames))];
    // Arguments are added at depths 0 and 1 only, so the recursion ends at depth 2, where a plain
    // name is returned. A possible result is "Vec<u32, *Foo<Digest>>".
    if (depth < 2 && below(3) == 0) {
      const uint64_t n = 1 + below(3);
      s += "<";
      for (uint64_t i = 0; i < n; ++i) s += (i ? ", " : "") + type_text(depth + 1);
      s += ">";
    }
    return s;
  }

  LabelledInstruction item() {
    // The first four values give a label, a breakpoint, a type hint and an error id; the other
    // four give an instruction, so about half of the items are instructions.
    switch (below(8)) {
      case 0: return LabelledInstruction::label(name());
      case 1: return LabelledInstruction::Break{};
      case 2: {
        TypeHint h;
        h.variable_name = variable();
        if (below(2)) h.type_name = type_text(0);
        constexpr uint64_t kMax = ~uint64_t{0};
        // One hint in four starts close to the top of the range, between 2^64 - 4 and 2^64 - 2,
        // the others below 20.
        h.starting_index = below(4) == 0 ? kMax - 1 - below(3) : below(20);
        const uint64_t room = kMax - h.starting_index;  // the end index is at most 2^64 - 1
        // The length lies between 1 and room, so start plus length stays within 64 bits. A start
        // of 2^64 - 2 leaves a room of 1, which allows just the length 1. As room is at least 1,
        // the argument of below is valid.
        h.length = below(3) == 0 ? 1 : 1 + below(below(2) ? std::min<uint64_t>(room, 10) : room);
        return h;
      }
      case 3: {
        // The signed upper half spreads the ids over the negative and positive range. The lower
        // half is widened from an unsigned value, so its top bit does not spill into the upper
        // half.
        const __int128 id = (static_cast<__int128>(static_cast<int64_t>(rng_())) << 64) |
                            static_cast<__int128>(rng_());
        return AssertionErrorId{id};
      }
      default: break;
    }
    const auto kind = static_cast<InstructionKind>(below(instruction::kNumInstructions));
    // The argument kind selects the matching factory, so a drawn instruction gets an argument of
    // the type it needs.
    switch (instruction::info(kind).argument) {
      case instruction::ArgumentKind::kNone: return L(kind);
      case instruction::ArgumentKind::kWordCount:
        // Values 0 to 4 are the enumerators for one to five words.
        return L::with_word_count(kind, static_cast<WordCount>(below(5)));
      case instruction::ArgumentKind::kStackRegister:
        return L::with_stack_register(kind, static_cast<StackRegister>(below(16)));
      case instruction::ArgumentKind::kElement: return L::with_element(kind, element());
      case instruction::ArgumentKind::kDestination: return L::call(name());
    }
    return L(kind);
  }

  // Shared by all the generators; a draw advances it, so adding or reordering draws changes the
  // listings made from a given seed.
  std::mt19937_64 rng_;
};

TEST(Tokenize, RandomListingsRoundTripThroughTheirText) {
  // 50 seeds with 200 items each give 10000 random items, and each listing is read once per
  // separator.
  for (uint64_t seed = 0; seed < 50; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Items items = RandomListing(seed).make(200);
    for (const char* separator : {"\n", " "}) {
      std::string text;
      // The separator also follows the last item, so trailing white space is part of the test.
      for (const LabelledInstruction& item : items) text += item.to_string() + separator;
      const auto tokens = tokenize(text);
      // Stops before the tokens are used if the text was refused, and prints the parser's error.
      ASSERT_TRUE(tokens.has_value()) << tokens.error().to_string();
      ASSERT_EQ(to_labelled_instructions(*tokens), items);
    }
  }
}

}  // namespace
}  // namespace orvik_isa::parser
