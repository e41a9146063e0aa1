/*
 * Compares the fixed texts and the self-test's messages with literals, covering normal output, a
 * failing step and a program that doesn't parse.
 */
#include "veltor_native/module_functions/module_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"

namespace veltor_native::module_functions {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

TEST(ModuleFunctions, FixedTexts) {
  // The emoji is spelled as its UTF-8 bytes, so the check doesn't depend on this source file's
  // encoding.
  EXPECT_EQ(init_native_module(), "\xF0\x9F\x8C\x8A Veltor Orvik VM Module - Ready!");
  EXPECT_EQ(get_version(), "0.1.0");
}

TEST(QuickVmTest, TheSelfTestAddsOnTheVm) {
  EXPECT_EQ(quick_vm_test_default(), "\u2705 Quick Test: 10 + 20 = 30");
}

TEST(QuickVmTest, ReportsTheFirstOutputInItsTextFormAndZeroForNone) {
  struct Case {
    std::string_view code;
    std::string text;
  };
  // In the first row the 1 pushed last is written first, so it is reported instead of -6. The
  // others show a negative form, a zero-padded form and the zero used when nothing was written.
  const Case kCases[] = {
      {"push -6 push 1 write_io 2 halt", "\u2705 Quick Test: 10 + 20 = 1"},
      {"push -6 write_io 1 halt", "\u2705 Quick Test: 10 + 20 = -6"},
      {"push 257 write_io 1 halt", "\u2705 Quick Test: 10 + 20 = 00000000000000000257"},
      {"halt", "\u2705 Quick Test: 10 + 20 = 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(quick_vm_test(c.code), c.text);
  }
}

TEST(QuickVmTest, AFailedStepGivesTheVmErrorText) {
  // assert fails on the pushed 0, so the program never reaches halt.
  const std::string text = quick_vm_test("push 0 assert halt");
  EXPECT_THAT(text, StartsWith("\u274C Quick Test Failed: VM error: "));
  EXPECT_THAT(text, HasSubstr("VM state:"));
  // Running off the end of a program is an error too, not a hang.
  EXPECT_THAT(quick_vm_test("push 1"), StartsWith("\u274C Quick Test Failed: VM error: "));
}

TEST(QuickVmTest, AnUnparsableProgramIsAProgrammingError) {
  // A parse failure panics instead of returning a failure text; the cast discards the
  // [[nodiscard]] result.
  EXPECT_THROW((void)quick_vm_test("push"), lumera::Panic);
}

}  // namespace
}  // namespace veltor_native::module_functions
