// OpStack: the VM's operational stack, sixteen registers st0 (top) to st15 above the
// underflow memory, recording every word that crosses between the two. Thread-compatible.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "orvik_isa/instruction/instruction.h"

namespace orvik_isa::op_stack {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// The number of registers above the underflow memory.
inline constexpr std::size_t kNumRegisters = 16;

// One word crossing the register boundary: a Read moves the first underflow word into
// st15 (the stack shrinks), a Write moves the old st15 into the underflow memory (it grows).
struct UnderflowIO {
  enum class Kind : uint8_t { kRead, kWrite };
  Kind kind;
  BFieldElement value;

  [[nodiscard]] static constexpr UnderflowIO read(BFieldElement v) { return {Kind::kRead, v}; }
  [[nodiscard]] static constexpr UnderflowIO write(BFieldElement v) { return {Kind::kWrite, v}; }
  [[nodiscard]] constexpr bool is_read() const { return kind == Kind::kRead; }
  [[nodiscard]] constexpr bool is_write() const { return kind == Kind::kWrite; }
  // Debug text: "Read(BFieldElement(v))" or "Write(BFieldElement(v))".
  [[nodiscard]] std::string debug_string() const;
  friend constexpr bool operator==(const UnderflowIO&, const UnderflowIO&) = default;

  // True when every record has the kind of the first; the empty list is uniform.
  [[nodiscard]] static bool is_uniform_sequence(std::span<const UnderflowIO> sequence);
  // Removes, repeatedly and from the start, adjacent pairs of opposite kinds that carry the
  // same word, until none is left.
  static void cancel_dual_pairs(std::vector<UnderflowIO>& sequence);
};

std::ostream& operator<<(std::ostream& os, const UnderflowIO& io);

using OpStackResult = tl::expected<BFieldElement, instruction::OpStackError>;

struct OpStack {
  // All words, bottom first, top (st0) last.
  std::vector<BFieldElement> stack;
  // The crossings recorded since the list was last drained.
  std::vector<UnderflowIO> underflow_io_sequence;

  OpStack() = default;
  // A stack holding `words`, bottom first, with no records.
  explicit OpStack(std::vector<BFieldElement> words) : stack(std::move(words)) {}

  // Appends x and records a Write of the new first underflow word (0 when there is none).
  void push(BFieldElement x) {
    stack.push_back(x);
    underflow_io_sequence.push_back(UnderflowIO::write(first_underflow_element()));
  }
  // Records a Read of the first underflow word (0 when there is none), then removes and
  // returns the top word; TooShallow when the stack is empty (the record is still made).
  [[nodiscard]] OpStackResult pop() {
    underflow_io_sequence.push_back(UnderflowIO::read(first_underflow_element()));
    if (stack.empty()) [[unlikely]] {
      return tl::unexpected(instruction::OpStackError::too_shallow());
    }
    const BFieldElement top = stack.back();
    stack.pop_back();
    return top;
  }
  // N pops; element k is the word popped k-th (element 0 the old st0). Stops at the first
  // failed pop; earlier pops stay made.
  template <std::size_t N>
  [[nodiscard]] tl::expected<std::array<BFieldElement, N>, instruction::OpStackError>
  pop_multiple() {
    static_assert(N == 5 || N == 10);
    std::array<BFieldElement, N> words;
    for (std::size_t k = 0; k < N; ++k) {
      OpStackResult word = pop();
      if (!word) return tl::unexpected(word.error());
      words[k] = *word;
    }
    return words;
  }
  // Pushes c2, c1, c0, leaving st0 = c0.
  void push_extension_field_element(const XFieldElement& x) {
    for (std::size_t k = 3; k-- > 0;) push(x.coefficients[k]);
  }
  // Pops c0, c1, c2.
  [[nodiscard]] tl::expected<XFieldElement, instruction::OpStackError>
  pop_extension_field_element();

  // The number of words, registers and underflow memory together.
  [[nodiscard]] std::size_t len() const { return stack.size(); }
  // The stack pointer: the word count as a field element.
  [[nodiscard]] BFieldElement pointer() const { return BFieldElement(stack.size()); }
  // Register st`i`. Panics "operational stack is too shallow" when i >= len().
  [[nodiscard]] BFieldElement peek_at(std::size_t i) const {
    LUMERA_CHECK(i < stack.size(), "operational stack is too shallow");
    return stack[stack.size() - 1 - i];
  }
  [[nodiscard]] BFieldElement& at(std::size_t i) {
    LUMERA_CHECK(i < stack.size(), "operational stack is too shallow");
    return stack[stack.size() - 1 - i];
  }
  // The word below st15, or 0 when the stack holds 16 words or fewer.
  [[nodiscard]] BFieldElement first_underflow_element() const {
    return stack.size() > kNumRegisters ? stack[stack.size() - 1 - kNumRegisters] : BFieldElement();
  }

  friend bool operator==(const OpStack&, const OpStack&) = default;
};

}  // namespace orvik_isa::op_stack
