/*
 * Generates the assembly that copies one element of a list in memory onto the stack. The
 * constructor rejects types without a fixed, non-zero size, so code() can turn an index into an
 * address by plain multiplication. Both range checks run before the element is loaded, so a
 * failing index reads nothing but the length word.
 */
#include "oasm_lib/list/get.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/list/internal/element_type.h"
#include "oasm_lib/list/length.h"
#include "oasm_lib/memory/memory.h"

namespace oasm_lib::list {

using data_type::DataType;
using traits::basic_snippet::StackSignature;

Get::Get(DataType element_type) : element_type_(std::move(element_type)) {
  internal::check_element_type(element_type_);
}

StackSignature Get::inputs() const {
  return {{DataType::List(element_type_), "*list"}, {DataType::U32(), "index"}};
}

StackSignature Get::outputs() const { return {{element_type_, "element"}}; }

std::string Get::entrypoint() const {
  return assembly::fill("oasmlib_list_get_element___{}", element_type_.label_friendly_name());
}

// [a, i] → assert i < length → assert the high half of (i + 1)·s is 0 → read the s words
// downward from a + (i + 1)·s, the element's last word.
std::vector<LabelledInstruction> Get::code(library::Library& library) const {
  const std::string length = library.import(Length());
  const uint64_t s = element_type_.stack_size();
  const std::vector<LabelledInstruction> multiply = internal::multiply_by_size(s);
  // For s = 5 and i = 1 this reads a + 10 down to a + 6. The lowest address is read last and so
  // ends on top of the stack, the mirror of how Push stores an element.
  const std::vector<LabelledInstruction> load = memory::load_words_from_memory_pop_pointer(s);
  constexpr uint64_t kIndexOutOfBounds = 380;
  constexpr uint64_t kOffsetTooLarge = 381;
  return assembly::code(
      "{}:  dup  1  call {}  dup  1  lt  assert  error_id {}  addi  1 {}  split  pick  1  "
      "push  0  eq  assert  error_id {}  add {}  return ",
      entrypoint(), length, kIndexOutOfBounds, multiply, kOffsetTooLarge, load);
}

}  // namespace oasm_lib::list
