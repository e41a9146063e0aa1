/*
 * Renders a failed run as text: the instruction error followed by a box drawing of the machine
 * state. The drawing reads the registers and helper variables from the processor row that the
 * state computes, and takes the sponge, the jump stack and the halting flag from the state
 * directly. Box collects the lines, and the padding helpers count code points instead of bytes,
 * because border glyphs and labels can take several bytes per character. The width constants
 * depend on each other, so changing one moves the right border.
 */
#include "orvik_vm/vm/vm_error.h"

#include <fmt/format.h>

#include <cstddef>
#include <string_view>

namespace orvik_vm::vm {
namespace {

using lumera::math::BFieldElement;
using orvik_isa::instruction::InstructionKind;

constexpr std::size_t kCellWidth = 20;
constexpr std::size_t kBitCellWidth = 2;
// The first register line fills this exactly: 6 + 20 + 9 + 20 + 8 + 20 + 3 + 17 = 103. The borders
// with their blanks add 4.
constexpr std::size_t kBodyWidth = 103;
constexpr std::size_t kClockWidth = 17;
// Must stay at or below 79, because the top border draws 79 - width glyphs in unsigned arithmetic.
constexpr std::size_t kInstructionTextLimit = 54;
constexpr std::size_t kInstructionMinWidth = 8;
// The index, a colon and a blank take 5 of the 103 columns, which leaves 98.
constexpr std::size_t kLabelLimit = 98;
constexpr std::size_t kIndexWidth = 3;

constexpr std::string_view kHorizontal = "─";

// The number of code points of UTF-8 text (continuation bytes are not counted).
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first `limit` code points of `s`.
std::string_view cut(std::string_view s, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of the first code point too many, so a multi-byte character is
      // never split: for λλλ and limit 2 this is byte 4. The view points into s, so s must outlive
      // it.
      if (seen == limit) return s.substr(0, i);
      ++seen;
    }
  }
  return s;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string horizontal(std::size_t n) {
  std::string out;
  out.reserve(n * kHorizontal.size());
  for (std::size_t i = 0; i < n; ++i) out += kHorizontal;
  return out;
}

std::string left_aligned(std::string_view s, std::size_t width) {
  const std::size_t n = code_points(s);
  return std::string(s) + (n < width ? blanks(width - n) : "");
}

std::string right_aligned(std::string_view s, std::size_t width) {
  const std::size_t n = code_points(s);
  return (n < width ? blanks(width - n) : "") + std::string(s);
}

std::string centred(std::string_view s, std::size_t width) {
  const std::size_t n = code_points(s);
  if (n >= width) return std::string(s);
  // An odd remainder goes to the right. The 31 characters of the sponge notice leave 72 blanks, 36
  // on each side.
  const std::size_t left = (width - n) / 2;
  return blanks(left) + std::string(s) + blanks(width - n - left);
}

class Box {
 public:
  void line(std::string_view text) {
    out_ += text;
    out_ += '\n';
  }
  void body(std::string_view text) { line("│ " + left_aligned(text, kBodyWidth) + " │"); }
  void separator() { line("├─" + horizontal(kBodyWidth) + "─┤"); }
  [[nodiscard]] std::string take() && { return std::move(out_); }

 private:
  std::string out_;
};

std::string instruction_text(const VMState& state) {
  // Reached when the run went past the end or halted on the last instruction; the indexing below
  // needs this test.
  if (state.instruction_pointer >= state.program.len()) return "--";
  const vm::Instruction& instruction = state.program.instructions[state.instruction_pointer];
  if (instruction.kind() == InstructionKind::Call) {
    return "call " + state.program.label_for_address(instruction.destination().value());
  }
  return instruction.to_string();
}

}  // namespace

std::string vm_state_to_string(const VMState& state) {
  // This row has hv0 already inverted, so the drawing shows the inverse and not its operand.
  const vm::ProcessorRow row = state.to_processor_row();
  const auto cell = [&](std::size_t i) { return right_aligned(row[i].to_string(), kCellWidth); };
  const auto bit = [&](std::size_t i) { return right_aligned(row[i].to_string(), kBitCellWidth); };
  const auto quad = [&](std::size_t a) {
    return fmt::format("{} | {} | {} | {}", cell(a), cell(a + 1), cell(a + 2), cell(a + 3));
  };

  const std::string full_text = instruction_text(state);
  const std::string_view text = cut(full_text, kInstructionTextLimit);
  const std::size_t width = std::max(code_points(text), kInstructionMinWidth);
  const std::string clock_digits = row[0].to_string();
  // For clock 0 no nonzero digit is found and the position is npos; clamping it to the size gives
  // an empty text, so the field stays blank.
  const std::string_view clock =
      std::string_view(clock_digits)
          .substr(std::min(clock_digits.find_first_not_of('0'), clock_digits.size()));

  Box box;
  box.line("");
  box.line(" ╭─" + horizontal(width) + "─╮");
  box.line(" │ " + left_aligned(text, width) + " │");
  // 3 + width + 3 + (79 - width) + 3 + 17 + 2 is 107 whatever the width.
  box.line("╭┴─" + horizontal(width) + "─┴─" + horizontal(79 - width) + "─┬─" +
           horizontal(kClockWidth) + "─╮");
  box.body("ip:   " + cell(2) + " ╷ ci:   " + cell(3) + " ╷ nia: " + cell(4) + " │ " +
           right_aligned(clock, kClockWidth));
  // Uses line instead of body, because the row ends in the junction that closes the clock field.
  box.line("│ jsp:  " + cell(12) + " │ jso:  " + cell(13) + " │ jsd: " + cell(14) + " ╰─" +
           horizontal(kClockWidth) + "─┤");
  box.body("osp:  " + cell(31) + " ╵");
  box.body("");
  box.body("st0-3:    [ " + quad(15) + " ]");
  box.body("st4-7:    [ " + quad(19) + " ]");
  box.body("st8-11:   [ " + quad(23) + " ]");
  box.body("st12-15:  [ " + quad(27) + " ]");
  box.body("");
  box.body("hv0-3:    [ " + quad(32) + " ]");
  box.body("hv4-5:    [ " + cell(36) + " | " + cell(37) + " ]");
  box.body(fmt::format("ib6-0:    [ {} | {} | {} | {} | {} | {} | {} ]", bit(11), bit(10), bit(9),
                       bit(8), bit(7), bit(6), bit(5)));
  box.separator();

  if (state.sponge) {
    const auto& words = state.sponge->state;
    const auto sponge_quad = [&](std::size_t a) {
      std::string out;
      for (std::size_t k = a; k < a + 4; ++k) {
        if (k != a) out += " | ";
        out += right_aligned(std::to_string(words[k].value()), kCellWidth);
      }
      return out;
    };
    box.body("sp0-3:    [ " + sponge_quad(0) + " ]");
    box.body("sp4-7:    [ " + sponge_quad(4) + " ]");
    box.body("sp8-11:   [ " + sponge_quad(8) + " ]");
    box.body("sp12-15:  [ " + sponge_quad(12) + " ]");
  } else {
    box.body(centred("-- sponge is not initialized --", kBodyWidth));
  }
  box.separator();

  if (state.jump_stack.empty()) {
    box.body(centred("-- jump stack is empty --", kBodyWidth));
  } else {
    std::size_t k = 0;
    // Walks from the newest call outwards, so index 0 is the top of the jump stack.
    for (auto it = state.jump_stack.rbegin(); it != state.jump_stack.rend(); ++it, ++k) {
      const BFieldElement destination = it->second;
      const std::string label = state.program.label_for_address(destination.value());
      box.body(right_aligned(std::to_string(k), kIndexWidth) + ": " +
               std::string(cut(label, kLabelLimit)));
      box.body("        at " + destination.to_string());
    }
  }

  if (state.halting) {
    box.separator();
    box.body(centred("! halting !", kBodyWidth));
  }
  box.line("╰─" + horizontal(kBodyWidth) + "─╯");
  return std::move(box).take();
}

std::string VMError::to_string() const {
  return "VM error: " + source.to_string() + "\nVM state:\n" + vm_state_to_string(*vm_state) + "\n";
}

std::ostream& operator<<(std::ostream& os, const VMError& error) { return os << error.to_string(); }

}  // namespace orvik_vm::vm
