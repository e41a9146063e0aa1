/*
 * Guards the element sizes that list snippets compute addresses with, and builds the
 * multiplication that turns a count of elements into a count of words.
 */
#include "oasm_lib/list/internal/element_type.h"

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::list::internal {

void check_element_type(const data_type::DataType& element_type) {
  const std::optional<uint64_t> static_length = element_type.static_length();
  LUMERA_CHECK(static_length.has_value(), "element should have static length");
  // The dereference relies on the check above. With size 0 all elements would share one address.
  LUMERA_CHECK(*static_length != 0, "element must not be zero-sized");
}

std::vector<orvik_isa::instruction::LabelledInstruction> multiply_by_size(uint64_t stack_size) {
  if (stack_size == 1) return {};
  return assembly::code(" push {}  mul ", stack_size);
}

}  // namespace oasm_lib::list::internal
