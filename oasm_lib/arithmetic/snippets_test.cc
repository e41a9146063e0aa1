// What every arithmetic snippet states about itself: entry label, stack effect, sign-offs, the
// type hints of its annotated body, the bodies it imports, and a code operation that returns the
// same list on every call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "oasm_lib/arithmetic/i128/lt.h"
#include "oasm_lib/arithmetic/i128/shift_right.h"
#include "oasm_lib/arithmetic/u128/lt.h"
#include "oasm_lib/arithmetic/u128/overflowing_add.h"
#include "oasm_lib/arithmetic/u128/safe_add.h"
#include "oasm_lib/arithmetic/u128/shift_left_static.h"
#include "oasm_lib/arithmetic/u128/shift_right_static.h"
#include "oasm_lib/arithmetic/u32/is_u32.h"
#include "oasm_lib/arithmetic/u32/shift_left.h"
#include "oasm_lib/arithmetic/u32/shift_right.h"
#include "oasm_lib/arithmetic/u64/add.h"
#include "oasm_lib/arithmetic/u64/and.h"
#include "oasm_lib/arithmetic/u64/decr.h"
#include "oasm_lib/arithmetic/u64/log_2_floor.h"
#include "oasm_lib/arithmetic/u64/lt.h"
#include "oasm_lib/arithmetic/u64/lt_preserve_args.h"
#include "oasm_lib/arithmetic/u64/popcount.h"
#include "oasm_lib/arithmetic/u64/pow2.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic {
namespace {

using ::testing::ElementsAreArray;

// One row of the table that the three tests below walk through. A snippet added to `cases()` is
// covered by all of them.
struct Case {
  // A factory and not an instance, so that rows of different snippet types share one signature and
  // each test owns a new object.
  std::function<std::unique_ptr<BasicSnippet>()> make;
  const char* entrypoint;
  // Output words minus input words: the u128 comparison takes 8 and leaves 1, so -7, while the u64
  // `Pow2` takes 1 and leaves 2, so 1.
  int64_t stack_diff;
  // When true, exactly one sign-off is expected, from the arithmetic reviewer; when false, the
  // list must be empty.
  bool signed_off;
  // The type hints after the entry label, in the hint text form of the annotated body.
  std::vector<std::string> hints;
  // The labels a code operation imports into an empty library.
  std::vector<std::string> imports;
};

// S must be default-constructible and derive from BasicSnippet; the returned pointer converts to
// the base type, which is why the result type is spelled out.
template <typename S>
std::function<std::unique_ptr<BasicSnippet>()> make() {
  return [] { return std::make_unique<S>(); };
}

// Ranges are half-open and count from the top of the stack: lhs fills words 0 and 1, rhs words 2
// and 3. The names and the order must match the snippet's declared inputs.
const std::vector<std::string> kU64Operands = {"hint lhs: u64 = stack[0..2]",
                                               "hint rhs: u64 = stack[2..4]"};
const std::vector<std::string> kU64X = {"hint x: u64 = stack[0..2]"};

// Operand order differs between rows and is easy to get wrong: the comparisons have lhs on top,
// while the u128 additions have rhs on top. The static shifts carry their N at the end of the
// label, so each instance is a snippet of its own.
std::vector<Case> cases() {
  return {
      {make<u32::IsU32>(),
       "oasmlib_arithmetic_u32_is_u32",
       0,
       true,
       {"hint value: u32 = stack[0..1]"},
       {}},
      {make<u32::ShiftLeft>(),
       "oasmlib_arithmetic_u32_shift_left",
       -1,
       true,
       {"hint shift_amount: u32 = stack[0..1]", "hint arg: u32 = stack[1..2]"},
       {}},
      {make<u32::ShiftRight>(),
       "oasmlib_arithmetic_u32_shift_right",
       -1,
       true,
       {"hint shift_amount: u32 = stack[0..1]", "hint arg: u32 = stack[1..2]"},
       {}},
      {make<u64::Add>(), "oasmlib_arithmetic_u64_add", -2, true, kU64Operands, {}},
      {make<u64::And>(), "oasmlib_arithmetic_u64_and", -2, true, kU64Operands, {}},
      {make<u64::Decr>(),
       "oasmlib_arithmetic_u64_decr",
       0,
       true,
       {"hint arg: u64 = stack[0..2]"},
       {}},
      {make<u64::Log2Floor>(), "oasmlib_arithmetic_u64_log_2_floor", -1, true, kU64X, {}},
      {make<u64::Lt>(), "oasmlib_arithmetic_u64_lt", -3, true, kU64Operands, {}},
      {make<u64::LtPreserveArgs>(),
       "oasmlib_arithmetic_u64_lt_preserve_args",
       1,
       true,
       kU64Operands,
       {}},
      {make<u64::PopCount>(), "oasmlib_arithmetic_u64_popcount", -1, true, kU64X, {}},
      {make<u64::Pow2>(),
       "oasmlib_arithmetic_u64_pow2",
       1,
       true,
       {"hint arg: u32 = stack[0..1]"},
       {}},
      {make<u128::Lt>(),
       "oasmlib_arithmetic_u128_lt",
       -7,
       true,
       {"hint lhs: u128 = stack[0..4]", "hint rhs: u128 = stack[4..8]"},
       {"oasmlib_arithmetic_u64_lt"}},
      {make<u128::OverflowingAdd>(),
       "oasmlib_arithmetic_u128_overflowing_add",
       -3,
       true,
       {"hint rhs: u128 = stack[0..4]", "hint lhs: u128 = stack[4..8]"},
       {}},
      {make<u128::SafeAdd>(),
       "oasmlib_arithmetic_u128_safe_add",
       -4,
       false,
       {"hint rhs: u128 = stack[0..4]", "hint lhs: u128 = stack[4..8]"},
       {}},
      {make<u128::ShiftLeftStatic<12>>(),
       "oasmlib_arithmetic_u128_shift_left_static_12",
       0,
       false,
       {"hint value: u128 = stack[0..4]"},
       {}},
      {make<u128::ShiftRightStatic<1>>(),
       "oasmlib_arithmetic_u128_shift_right_static_1",
       0,
       false,
       {"hint value: u128 = stack[0..4]"},
       {}},
      {make<u128::ShiftRightStatic<3>>(),
       "oasmlib_arithmetic_u128_shift_right_static_3",
       0,
       false,
       {"hint value: u128 = stack[0..4]"},
       {}},
      {make<i128::Lt>(),
       "oasmlib_arithmetic_i128_lt",
       -7,
       false,
       {"hint lhs: i128 = stack[0..4]", "hint rhs: i128 = stack[4..8]"},
       {"oasmlib_arithmetic_u128_lt", "oasmlib_arithmetic_u64_lt"}},
      {make<i128::ShiftRight>(),
       "oasmlib_arithmetic_i128_shift_right",
       -1,
       false,
       {"hint shamt: u32 = stack[0..1]", "hint arg: i128 = stack[1..5]"},
       {"oasmlib_arithmetic_u32_is_u32", "oasmlib_arithmetic_u32_shift_left",
        "oasmlib_arithmetic_u32_shift_right"}},
  };
}

// The label of each stored body, in the library's order.
std::vector<std::string> stored_labels(const Library& library) {
  std::vector<std::string> labels;
  // Each stored body has to begin with its entry label, since `front()` is taken as the name; an
  // empty body would make that call undefined.
  for (const auto& body : library.all_external_dependencies()) {
    labels.push_back(assembly::render(body.front()));
    labels.back().pop_back();  // the ':'
  }
  return labels;
}

TEST(ArithmeticSnippets, StateTheirLabelsAndStackEffects) {
  for (const Case& c : cases()) {
    const auto snippet = c.make();
    SCOPED_TRACE(c.entrypoint);
    EXPECT_EQ(snippet->entrypoint(), c.entrypoint);
    EXPECT_EQ(snippet->stack_diff(), c.stack_diff);
    const SignOffs sign_offs = snippet->sign_offs();
    if (c.signed_off) {
      // The expected fingerprint is computed from this same snippet and not written in the table,
      // so the row pins the reviewer but no hash.
      EXPECT_EQ(
          sign_offs,
          (SignOffs{{"veltor-arithmetic", traits::basic_snippet::code_fingerprint(*snippet)}}));
    } else {
      EXPECT_TRUE(sign_offs.empty());
    }
  }
}

TEST(ArithmeticSnippets, CodeIsTheSameOnEveryCallAndImportsOnlyItsDependencies) {
  for (const Case& c : cases()) {
    const auto snippet = c.make();
    SCOPED_TRACE(c.entrypoint);
    Library library;
    const auto first = snippet->code(library);
    ASSERT_FALSE(first.empty());
    // The entry label must be the first instruction, rendered with its colon; `stored_labels`
    // relies on the same form for imported bodies.
    EXPECT_EQ(assembly::render(first.front()), std::string(c.entrypoint) + ":");
    // The match is sensitive to order, and the order is the library's, not that of the import
    // calls: the i128 shift imports the u32 right shift before the left one, yet its row lists the
    // left one first.
    EXPECT_THAT(stored_labels(library), ElementsAreArray(c.imports));
    // Again, into the same library and into a new one.
    EXPECT_EQ(snippet->code(library), first);
    // A repeated import must find the stored body again and not add a second copy.
    EXPECT_THAT(stored_labels(library), ElementsAreArray(c.imports));
    // A new library must give the same list as the used one, so the code may not depend on what
    // was imported before.
    Library fresh;
    EXPECT_EQ(snippet->code(fresh), first);
  }
}

// An annotated body is the entry label, then one hint per input from the top of the stack down,
// then the rest of the code unchanged.
TEST(ArithmeticSnippets, AnnotatedBodiesHintTheInputsFromTheTopDown) {
  for (const Case& c : cases()) {
    const auto snippet = c.make();
    SCOPED_TRACE(c.entrypoint);
    Library library;
    const auto code = snippet->code(library);
    std::string hints;
    // The space after each hint separates it from the next one or from the first instruction.
    for (const std::string& hint : c.hints) hints += hint + " ";
    // The code is rendered from its second instruction on, because its label already stands before
    // the hints. A hint inside the body, such as the `msb` one of the i128 shift, comes in with
    // this part and so is not listed in the table. Parsing the text makes the comparison one of
    // instructions, not of spacing.
    const auto expected = assembly::parse(
        fmt::format("{}: {}{}", c.entrypoint, hints,
                    assembly::render(std::span<const LabelledInstruction>(code).subspan(1))));
    EXPECT_EQ(snippet->annotated_code(library), expected);
  }
}

}  // namespace
}  // namespace oasm_lib::arithmetic
