#include "orvik_vm/vm/vm_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::vm {
namespace {

using lumera::math::BFieldElement;
using orvik_isa::test_assembly::assemble;

std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Each search starts after the last break found, so start reaches the end only when no text
  // follows the final break.
  EXPECT_EQ(start, text.size()) << "text must end with a line break";
  return lines;
}

// Checks the shape every display has: an empty first line, a top box of width w + 5, and
// 107 code points on every line from the fourth on.
void expect_box_shape(const std::vector<std::string>& lines, std::size_t w) {
  // The shortest drawing has 17 lines up to the first separator, then a sponge notice, a
  // separator, a jump-stack notice and the bottom border: 21.
  ASSERT_GE(lines.size(), 21u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(code_points(lines[1]), w + 5);
  EXPECT_EQ(code_points(lines[2]), w + 5);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    EXPECT_EQ(code_points(lines[i]), 107u) << "line " << i + 1 << ": " << lines[i];
  }
  EXPECT_EQ(lines.back(), "╰─" + repeat("─", 103) + "─╯");
}

// The text must have at most 103 code points, because the padding is an unsigned difference.
std::string body(const std::string& text) {
  return "│ " + text + std::string(103 - code_points(text), ' ') + " │";
}

VMError failed_run(std::string_view text) {
  auto run = vm::VM::trace_execution(assemble(text), {}, {});
  EXPECT_FALSE(run.has_value());
  return std::move(run.error());
}

TEST(VMError, FailedAssertionText) {
  const VMError error = failed_run("push 0 assert halt");
  const std::string text = error.to_string();
  EXPECT_TRUE(text.starts_with("VM error: assertion failed: expected 1, got 0\nVM state:\n\n"));
  EXPECT_TRUE(text.ends_with("─╯\n\n"));
  // 10 is the length of the heading with its line break. The last byte is dropped, because
  // to_string adds one more break after the drawing's own.
  const std::vector<std::string> lines = lines_of(text.substr(
      text.find("VM state:\n") + 10, text.size() - 1 - (text.find("VM state:\n") + 10)));
  expect_box_shape(lines, 8);
  const std::string blank20(20, ' ');
  EXPECT_EQ(lines[1], " ╭─" + repeat("─", 8) + "─╮");
  EXPECT_EQ(lines[2], " │ assert   │");
  EXPECT_EQ(lines[3],
            "╭┴─" + repeat("─", 8) + "─┴─" + repeat("─", 71) + "─┬─" + repeat("─", 17) + "─╮");
  // push takes addresses 0 and 1, so assert sits at 2. nia is the opcode of halt, and the clock is
  // 1 after one completed step.
  EXPECT_EQ(lines[4], body("ip:                      2 ╷ ci:                     10 ╷ nia:         "
                           "           0 │                 1"));
  EXPECT_EQ(
      lines[5],
      "│ jsp:                     0 │ jso:                     0 │ jsd:                    0 ╰─" +
          repeat("─", 17) + "─┤");
  // Sixteen initial words plus the pushed one.
  EXPECT_EQ(lines[6], body("osp:                    17 ╵"));
  EXPECT_EQ(lines[7], body(""));
  EXPECT_EQ(lines[8], body("st0-3:    [                    0 |                    0 |              "
                           "      0 |                    0 ]"));
  // Opcode 10 is 0001010 in binary, printed from the highest bit down.
  EXPECT_EQ(lines[15], body("ib6-0:    [  0 |  0 |  0 |  1 |  0 |  1 |  0 ]"));
  EXPECT_EQ(lines[16], "├─" + repeat("─", 103) + "─┤");
  EXPECT_EQ(lines[17],
            body(std::string(36, ' ') + "-- sponge is not initialized --" + std::string(36, ' ')));
  EXPECT_EQ(lines[19],
            body(std::string(39, ' ') + "-- jump stack is empty --" + std::string(39, ' ')));
  EXPECT_EQ(lines.size(), 21u);  // not halting: the bottom border follows the jump stack
}

TEST(VMStateDisplay, InstructionPointerOutsideTheProgram) {
  // push 1 leaves the pointer at 2, which equals the program length, so the next loop pass fails.
  const VMError error = failed_run("push 1");
  const std::vector<std::string> lines = lines_of(vm_state_to_string(*error.vm_state));
  expect_box_shape(lines, 8);
  EXPECT_EQ(lines[2], " │ --       │");
  EXPECT_EQ(error.to_string().substr(0, 56),
            "VM error: instruction pointer points outside of program\n");
}

TEST(VMStateDisplay, ClockTextDropsLeadingZeros) {
  VMState state(assemble("halt"), {}, {});
  struct Case {
    uint32_t clock;
    std::string text;
  };
  // Zero shows as blank, and the longest case has ten digits and gets 7 blanks in the 17-column
  // field.
  const Case kCases[] = {{0, ""}, {7, "7"}, {300, "300"}, {4'000'000'000u, "4000000000"}};
  for (const Case& c : kCases) {
    state.cycle_count = c.clock;
    const std::vector<std::string> lines = lines_of(vm_state_to_string(state));
    const std::string clock_field = std::string(17 - c.text.size(), ' ') + c.text + " │";
    EXPECT_TRUE(lines[4].ends_with(clock_field)) << lines[4];
  }
}

TEST(VMStateDisplay, SpongeJumpStackAndHalting) {
  auto run = vm::VM::trace_execution_of_state(VMState(
      assemble("call outer halt outer: call inner return inner: sponge_init halt"), {}, {}));
  ASSERT_TRUE(run.has_value());
  const VMState& state = run->final_state;
  // Neither outer nor inner returns before halt, so both calls are still open.
  ASSERT_EQ(state.jump_stack.size(), 2u);
  const std::vector<std::string> lines = lines_of(vm_state_to_string(state));
  expect_box_shape(lines, 8);
  EXPECT_EQ(lines[2], " │ --       │");  // halt was the last instruction
  const std::string zeros = std::string(19, ' ') + "0";
  const std::string zero_quad = zeros + " | " + zeros + " | " + zeros + " | " + zeros;
  EXPECT_EQ(lines[17], body("sp0-3:    [ " + zero_quad + " ]"));
  EXPECT_EQ(lines[20], body("sp12-15:  [ " + zero_quad + " ]"));
  // outer starts at 3, after a two-word call and halt; inner starts at 6, after another call and
  // return. The newest call comes first.
  EXPECT_EQ(lines[22], body("  0: inner"));
  EXPECT_EQ(lines[23], body("        at 6"));
  EXPECT_EQ(lines[24], body("  1: outer"));
  EXPECT_EQ(lines[25], body("        at 3"));
  EXPECT_EQ(lines[27], body(std::string(46, ' ') + "! halting !" + std::string(46, ' ')));
  EXPECT_EQ(lines.size(), 29u);
}

TEST(VMStateDisplay, CallTextsAndCuts) {
  // A label of 55 characters makes the call text 60 characters: it is cut to 54.
  const std::string long_label(55, 'l');
  VMState state(assemble("call " + long_label + " halt " + long_label + ": halt"), {}, {});
  std::vector<std::string> lines = lines_of(vm_state_to_string(state));
  expect_box_shape(lines, 54);
  EXPECT_EQ(lines[2], " │ call " + std::string(49, 'l') + " │");
  // 79 - 54 leaves 25 glyphs for the right part of the border.
  EXPECT_EQ(lines[3],
            "╭┴─" + repeat("─", 54) + "─┴─" + repeat("─", 25) + "─┬─" + repeat("─", 17) + "─╮");

  // A destination without a label shows its address.
  state.program.address_to_label.clear();
  lines = lines_of(vm_state_to_string(state));
  // The text has 14 characters, more than the minimum width of 8, so the box fits it without
  // padding.
  EXPECT_EQ(lines[2], " │ call address_3 │");

  // Jump-stack labels are cut to 98 code points, counted as characters, not bytes.
  std::string wide_label;
  for (int i = 0; i < 100; ++i) wide_label += "λ";
  VMState deep(assemble("halt"), {}, {});
  // The pair is return address, then destination; the drawing looks up the label of the second.
  deep.jump_stack.emplace_back(BFieldElement(1), BFieldElement(0));
  deep.program.address_to_label[0] = wide_label;
  lines = lines_of(vm_state_to_string(deep));
  expect_box_shape(lines, 8);
  // Each λ is two bytes in UTF-8, so a cut by bytes would keep 49 of them instead of 98.
  EXPECT_EQ(lines[19], body("  0: " + repeat("λ", 98)));
}

}  // namespace
}  // namespace orvik_vm::vm
