#include "orvik_isa/op_stack/op_stack.h"

#include <algorithm>

namespace orvik_isa::op_stack {

std::string UnderflowIO::debug_string() const {
  return (is_read() ? "Read(" : "Write(") + value.debug_string() + ")";
}

std::ostream& operator<<(std::ostream& os, const UnderflowIO& io) {
  return os << io.debug_string();
}

bool UnderflowIO::is_uniform_sequence(std::span<const UnderflowIO> sequence) {
  return std::all_of(sequence.begin(), sequence.end(),
                     [&](const UnderflowIO& io) { return io.kind == sequence.front().kind; });
}

// Read(v) and Write(v) act as a generator and its inverse, so cancelling adjacent dual pairs
// is the reduction of a word in a free group: its result does not depend on the order in
// which pairs are removed, and one pass with a stack of survivors reaches it.
void UnderflowIO::cancel_dual_pairs(std::vector<UnderflowIO>& sequence) {
  if (sequence.size() < 2) return;
  std::size_t kept = 0;
  for (const UnderflowIO io : sequence) {
    if (kept != 0) {
      const UnderflowIO& last = sequence[kept - 1];
      if (last.kind != io.kind && last.value == io.value) {
        --kept;
        continue;
      }
    }
    sequence[kept++] = io;
  }
  sequence.resize(kept);
}

tl::expected<XFieldElement, instruction::OpStackError> OpStack::pop_extension_field_element() {
  XFieldElement x;
  for (std::size_t k = 0; k < 3; ++k) {
    OpStackResult word = pop();
    if (!word) return tl::unexpected(word.error());
    x.coefficients[k] = *word;
  }
  return x;
}

}  // namespace orvik_isa::op_stack
