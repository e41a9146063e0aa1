// Checks and code pieces shared by the list snippets that are generic over their element
// type. Thread-safe: pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "oasm_lib/data_type/data_type.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::list::internal {

// Panics "element should have static length" for a type without a static length and
// "element must not be zero-sized" for one of static length 0.
void check_element_type(const data_type::DataType& element_type);

// " push {s}  mul ": multiplies st0 by the element size; nothing for s = 1.
[[nodiscard]] std::vector<orvik_isa::instruction::LabelledInstruction> multiply_by_size(
    uint64_t stack_size);

}  // namespace oasm_lib::list::internal
