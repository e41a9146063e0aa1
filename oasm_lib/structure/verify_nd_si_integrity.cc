/*
 * Generates a wrapper around the size code of one object type: the constructor derives label and
 * signature from the type, and code() appends the two address checks to the size code.
 */
#include "oasm_lib/structure/verify_nd_si_integrity.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"

namespace oasm_lib::structure::verify_nd_si_integrity {

using data_type::DataType;

// The base class is initialized before object_, so label_name() is read before the object is moved
// from.
VerifyNdSiIntegrity::VerifyNdSiIntegrity(OasmObject object)
    : DeclaredSnippet({.entrypoint = assembly::fill("oasmlib_structure_verify_nd_si_integrity___{}",
                                                    object.label_name()),
                       .inputs = {{DataType::VoidPointer(), "*struct"}},
                       .outputs = {{DataType::U32(), "struct size"}}}),
      object_(std::move(object)) {}

// pop_count accepts only a u32 operand: the two pop_counts assert a < 2^32 and a + size < 2^32.
std::vector<LabelledInstruction> VerifyNdSiIntegrity::code(library::Library& library) const {
  // With the top of the stack last, the size code turns a, a into a, size. After swap 1 the add
  // consumes a and leaves a + size for the second pop_count, with size below it as the result. For
  // a = 1 and size = 6 the checks see 1 and 7.
  return assembly::code(
      "{}:  dup  0 {}  dup  1  pop_count  pop  1  swap  1  dup  1  add  pop_count  pop  1  "
      "return ",
      entrypoint(), object_.compute_size_and_assert_valid_size_indicator(library));
}

}  // namespace oasm_lib::structure::verify_nd_si_integrity
