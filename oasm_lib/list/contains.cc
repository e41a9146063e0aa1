#include "oasm_lib/list/contains.h"

#include <limits>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/list/internal/element_type.h"
#include "oasm_lib/memory/memory.h"

namespace oasm_lib::list {

using data_type::DataType;
using lumera::math::BFieldElement;
using traits::basic_snippet::StackSignature;

Contains::Contains(DataType element_type) : element_type_(std::move(element_type)) {
  internal::check_element_type(element_type_);
}

StackSignature Contains::inputs() const {
  return {{DataType::List(element_type_), "self"}, {element_type_, "needle"}};
}

StackSignature Contains::outputs() const { return {{DataType::Bool(), "match_found"}}; }

std::string Contains::entrypoint() const {
  return assembly::fill("oasmlib_list_contains___{}", element_type_.label_friendly_name());
}

// Entry: [a, needle] → needle to the block b … T → [0, a, a + n·s], the cursor on the last
// word of the last element → loop → [flag].
// Loop: [f, a, c] → return if c = a or f ≠ 0 → [f, a, c − s, element] → [f, a, c − s, e]
// with e = (element = needle) → [e, a, c − s] → again.
std::vector<LabelledInstruction> Contains::code(library::Library& library) const {
  const uint64_t s = element_type_.stack_size();
  LUMERA_CHECK(s <= std::numeric_limits<uint32_t>::max(),
               "called `Result::unwrap()` on an `Err` value");
  const BFieldElement needle_block = library.kmalloc(static_cast<uint32_t>(s)).address;

  const std::string entry = entrypoint();
  const std::string loop = assembly::fill("{}_loop", entry);
  const std::vector<LabelledInstruction> multiply = internal::multiply_by_size(s);
  const std::vector<LabelledInstruction> store_needle =
      memory::write_words_to_memory_leave_pointer(s);
  const std::vector<LabelledInstruction> read_element =
      memory::load_words_from_memory_leave_pointer(s);
  const std::vector<LabelledInstruction> read_needle =
      memory::load_words_from_memory_pop_pointer(s);
  const std::vector<LabelledInstruction> compare = data_type::compare_elem_of_stack_size(s);
  const BFieldElement needle_last_word = needle_block + BFieldElement(s - 1);

  return assembly::code(
      "{}:  push {} {}  pop  1  push  0  hint match_found: bool = stack[0]  pick  1  dup  0  "
      "read_mem  1  addi  1  pick  1 {}  add  call {}  pop  2  return {}:  dup  1  dup  1  eq  "
      "dup  3  add  skiz  return {}  place {}  push {} {} {}  swap  3  pop  1  recurse ",
      entry, needle_block, store_needle, multiply, loop, loop, read_element, s, needle_last_word,
      read_needle, compare);
}

}  // namespace oasm_lib::list
