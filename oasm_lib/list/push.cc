/*
 * Generates the assembly that appends one element to a list in memory: it raises the length word,
 * finds the slot behind the last element and stores the words there. The slot follows from the old
 * length n, which stays on the stack while n + 1 is written.
 */
#include "oasm_lib/list/push.h"

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/list/internal/element_type.h"
#include "oasm_lib/memory/memory.h"

namespace oasm_lib::list {

using data_type::DataType;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

Push::Push(DataType element_type) : element_type_(std::move(element_type)) {
  LUMERA_CHECK(element_type_.stack_size() < 16, "assertion failed: element_type.stack_size() < 16");
  internal::check_element_type(element_type_);
}

StackSignature Push::inputs() const {
  return {{DataType::List(element_type_), "*list"}, {element_type_, "element"}};
}

StackSignature Push::outputs() const { return {}; }

std::string Push::entrypoint() const {
  return assembly::fill("oasmlib_list_push___{}", element_type_.label_friendly_name());
}

// [a, element] → read n, write n + 1 at a → [element, a + 1, n·s] → assert the high half of
// n·s + (s − 1) is 0 → write the element upward from a + 1 + n·s.
std::vector<LabelledInstruction> Push::code(library::Library&) const {
  const uint64_t s = element_type_.stack_size();
  const std::vector<LabelledInstruction> multiply = internal::multiply_by_size(s);
  // n·s is the offset of the new element's first word from a + 1, and adding s − 1 gives that of
  // its last. For s = 5 and n = 2 the checked offset is 10 + 4 = 14, and the words go to a + 11 up
  // to a + 15. For s = 1 the two offsets coincide.
  const std::vector<LabelledInstruction> offset =
      s == 1 ? std::vector<LabelledInstruction>{} : assembly::code(" addi {} ", s - 1);
  const std::vector<LabelledInstruction> store =
      assembly::code("{}  pop  1 ", memory::write_words_to_memory_leave_pointer(s));
  constexpr uint64_t kErrorId = 410;
  // The first addi 1 undoes the step that read_mem takes below a, so the new length goes back into
  // the same word.
  return assembly::code(
      "{}:  pick {}  read_mem  1  addi  1  dup  1  addi  1  pick  1  write_mem  1  pick  1 {}  "
      "dup  0 {}  split  pop  1  push  0  eq  assert  error_id {}  add {}  return ",
      entrypoint(), s, multiply, offset, kErrorId, store);
}

SignOffs Push::sign_offs() const {
  // The choice goes by size alone, so a one-word array pointer is treated like a u32.
  switch (element_type_.stack_size()) {
    case 1:
    case 2:
    case 3:
    case 5:
      return traits::basic_snippet::sign_off(*this, traits::basic_snippet::kMemoryListsReviewer);
    default: return {};
  }
}

}  // namespace oasm_lib::list
