// The size code of the framework's object types: types of static length, lists, optional values
// and pairs. Records follow the record rule of OasmStruct. Thread-safe: pure generators that
// touch only the library passed in.
#pragma once

#include <cstdint>
#include <vector>

#include "oasm_lib/structure/oasm_object.h"

namespace oasm_lib::structure::manual_oasm_object_implementations {

using oasm_object::OasmObject;
using orvik_isa::instruction::LabelledInstruction;

// (…, a) → (…, n): drops the address, pushes n.
[[nodiscard]] std::vector<LabelledInstruction> static_length_size_code(uint64_t static_length);

// (…, a) → (…, size) of a list at a. Elements of static length s: 1 + n·s, the count n
// unchecked. Elements without: 1 + Σ (1 + z_i), each indicator z_i asserted below 2^28 (error
// id 210) and equal to the element's computed size (211) in a loop stored in `library` under
// "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___{element label name}".
[[nodiscard]] std::vector<LabelledInstruction> list_size_code(const OasmObject& element,
                                                              library::Library& library);

// (…, a) → (…, size) of an optional value at a: 1 when absent, 1 + size(value) when present; a
// discriminant other than 0 and 1 fails with error id 200. Stores the branches
// "oasmlib_oasmobject_size_verifier_option_some_branch___{value label name}" and
// "oasmlib_oasmobject_size_verifier_option_none" in `library`.
[[nodiscard]] std::vector<LabelledInstruction> option_size_code(const OasmObject& value,
                                                                library::Library& library);

// (…, a) → (…, size) of the pair (left, right) at a, the right part first. A part without static
// length lies behind its indicator, which must equal the part's computed size (error id 220 for
// the left part, 221 for the right), with no bound.
[[nodiscard]] std::vector<LabelledInstruction> pair_size_code(const OasmObject& left,
                                                              const OasmObject& right,
                                                              library::Library& library);

}  // namespace oasm_lib::structure::manual_oasm_object_implementations
