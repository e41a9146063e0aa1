/*
 * Checks how templates are counted, filled, parsed and rendered. Counting is tested while
 * compiling, filling with both literal and run-time templates, and the last test sends
 * instructions through text and back to show that the list stays equal. Failures are expected as
 * lumera::Panic with a given message.
 */
#include "oasm_lib/assembly/template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"

namespace oasm_lib::assembly {
namespace {

using lumera::math::BFieldElement;
using testing::HasSubstr;
using testing::ThrowsMessage;
constexpr uint64_t kP = BFieldElement::kP;

// Literal templates are counted while compiling.
static_assert(count_placeholders("") == 0);
static_assert(count_placeholders(" call {}  halt {} {} ") == 3);
// A matched pair is stepped over as a whole, so adjacent placeholders count as two.
static_assert(count_placeholders("{}{}") == 2);
// {fmt} knows positional fields and doubled braces, but here a '{' must be followed at once by
// '}'.
static_assert(!count_placeholders("push {0}").has_value());
static_assert(!count_placeholders("push {").has_value());
static_assert(!count_placeholders("push }").has_value());
static_assert(!count_placeholders("{{}}").has_value());

// Literal text comes through unchanged, double and trailing spaces included, as filling doesn't
// parse.
TEST(Template, FillsPlaceholdersInOrder) {
  EXPECT_EQ(fill(" swap {}  eq ", 6), " swap 6  eq ");
  EXPECT_EQ(fill("{}: {} {} ", std::string("entry"), "hint x = stack[0]", "return"),
            "entry: hint x = stack[0] return ");
  // Field elements in their text form: small, zero-padded to 20 digits, negative.
  EXPECT_EQ(fill("push {} push {} push {} push {}", BFieldElement(256), BFieldElement(257),
                 BFieldElement(1073741824), BFieldElement(kP - 1)),
            "push 256 push 00000000000000000257 push 00000000001073741824 push -1");
}

TEST(Template, RuntimeTextsRefuseAWrongArgumentCount) {
  const std::string one[] = {"7"};
  const std::string two[] = {"7", "8"};
  EXPECT_EQ(fill_runtime("push {}", one), "push 7");
  EXPECT_THAT([&] { (void)fill_runtime("push {} push {}", one); },
              ThrowsMessage<lumera::Panic>("template has 2 placeholders but 1 arguments"));
  EXPECT_THAT([&] { (void)fill_runtime("push {}", two); },
              ThrowsMessage<lumera::Panic>("template has 1 placeholders but 2 arguments"));
  // The number of arguments would fit here; the text is refused as malformed before the counts are
  // compared.
  EXPECT_THAT([&] { (void)fill_runtime("push {0}", one); },
              ThrowsMessage<lumera::Panic>(HasSubstr("malformed template")));
}

TEST(Template, AParseFailureStops) {
  EXPECT_THAT([] { (void)parse("push"); },
              ThrowsMessage<lumera::Panic>("called `Result::unwrap()` on an `Err` value"));
  // The count matches and filling succeeds; it is the parser that refuses `swap 16`.
  EXPECT_THAT([] { (void)code(" swap {}  eq ", 16); },
              ThrowsMessage<lumera::Panic>("called `Result::unwrap()` on an `Err` value"));
  // Text without tokens is no error and gives an empty list.
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("   ").empty());
}

TEST(Template, RenderedCodeParsesBackToTheSameList) {
  // Constants in all three text forms, labels, calls, hints and error ids.
  const std::vector<LabelledInstruction> original = code(
      "entry: hint lhs: u128 = stack[0..4] hint x = stack[4] push {} push {} push {} addi {} "
      "addi {} push {} call entry_loop assert error_id {} break return entry_loop: "
      "recurse_or_return",
      BFieldElement(0), BFieldElement(kP - 256), BFieldElement(257), BFieldElement(kP - 1),
      BFieldElement(kP - 257), BFieldElement(uint64_t{1} << 63), -42);
  // The text form changes between p − 256, written as -256, and p − 257, written out in its 20
  // digits.
  const std::string text = render(original);
  EXPECT_THAT(text, HasSubstr("push -256 push 00000000000000000257 addi -1 addi "
                              "18446744069414584064 push 09223372036854775808"));
  EXPECT_THAT(text, HasSubstr("error_id -42"));
  EXPECT_EQ(parse(text), original);
  // Spliced into a template, code keeps its items.
  const std::vector<LabelledInstruction> wrapped = code(" call {}  halt {} ", "entry", original);
  // `call` and `halt` are the two added items. A wrong size must stop the test here, or the
  // iterator below could run past the end.
  ASSERT_EQ(wrapped.size(), original.size() + 2);
  EXPECT_EQ(std::vector(wrapped.begin() + 2, wrapped.end()), original);
}

}  // namespace
}  // namespace oasm_lib::assembly
