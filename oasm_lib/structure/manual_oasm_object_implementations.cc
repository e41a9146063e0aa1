/*
 * Emits VM code that measures an encoded object in memory and checks the size indicators inside
 * it. Each generator's code consumes the object's address and leaves its size, so the pieces nest:
 * a container inserts the code of its parts. Loops and branches are stored in the library under
 * labels built from the part's label name, apart from the shared branch for absent values. Reading
 * one word at p leaves the value below p - 1, which is why addi 2 follows to reach p + 1.
 */
#include "oasm_lib/structure/manual_oasm_object_implementations.h"

#include <string>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"

namespace oasm_lib::structure::manual_oasm_object_implementations {

using assembly::code;
using oasm_object::kSizeIndicatorBound;

std::vector<LabelledInstruction> static_length_size_code(uint64_t static_length) {
  return code(" pop  1  push {} ", static_length);
}

std::vector<LabelledInstruction> list_size_code(const OasmObject& element,
                                                library::Library& library) {
  if (element.static_length().has_value()) {
    // For a static element the inserted code just replaces the address by the element length, so
    // it turns (n, a - 1) into (n, s) without reading the elements. Three digests of 5 words give
    // 3 · 5 + 1 = 16.
    return code(" read_mem  1 {}  mul  addi  1 ",
                element.compute_size_and_assert_valid_size_indicator(library));
  }

  // Loop over (…, remaining, acc_size, elem_si_ptr): reads the element's indicator z, checks
  // it and the element against it, and leaves (…, remaining − 1, acc_size + 1 + z, next ptr).
  const std::string loop_label =
      assembly::fill("oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___{}",
                     element.label_name());
  // Generating the element's code may itself store loops or branches in the library when the
  // element is a nested variable type.
  const std::vector<LabelledInstruction> element_code =
      element.compute_size_and_assert_valid_size_indicator(library);
  // The bound is asserted before z is used: pointers are field elements, so a huge z could wrap
  // the next pointer around to an earlier address.
  const std::vector<LabelledInstruction> loop = code(
      "{}:  dup  2  push  0  eq  skiz  return  read_mem  1  push {}  dup  2  lt  assert  "
      "error_id  210  addi  2  dup  0 {}  dup  2  eq  assert  error_id  211  pick  2  dup  2  "
      "add  addi  1  place  2  add  pick  2  addi  -1  place  2  recurse ",
      loop_label, kSizeIndicatorBound, element_code);
  library.explicit_import(loop_label, loop);

  // Starts the loop with (n, 0, a + 1) and afterwards drops the pointer and the exhausted counter.
  // The last addi 1 counts the length word: an empty list has size 1, and elements with indicators
  // 3 and 5 give 4 + 6 + 1 = 11.
  return code(
      " read_mem  1  hint remaining_elements = stack[1]  addi  2  hint elem_si_ptr = stack[0]  "
      "push  0  hint acc_size = stack[0]  place  1  call {}  pick  2  pop  2  addi  1 ",
      loop_label);
}

std::vector<LabelledInstruction> option_size_code(const OasmObject& value,
                                                  library::Library& library) {
  const std::string some_label = assembly::fill(
      "oasmlib_oasmobject_size_verifier_option_some_branch___{}", value.label_name());
  const std::string none_label = "oasmlib_oasmobject_size_verifier_option_none";

  // The first pop removes the flag 1 that the caller left above the value's address; the pushed 0
  // makes the caller's second skiz skip the other branch.
  const std::vector<LabelledInstruction> some_branch =
      code("{}:  pop  1 {}  push  0  return ", some_label,
           value.compute_size_and_assert_valid_size_indicator(library));
  // The flag is already consumed here, so the pop removes the address and the 0 stands for the
  // size of the absent value.
  const std::vector<LabelledInstruction> none_branch =
      code("{}:  pop  1  push  0  return ", none_label);
  library.explicit_import(some_label, some_branch);
  library.explicit_import(none_label, none_branch);

  // The two equality results add up to 1 exactly when the discriminant is 0 or 1, which is what
  // assert demands.
  return code(
      " read_mem  1  addi  2  dup  1  push  0  eq  dup  2  push  1  eq  add  assert  error_id  "
      "200  push  1  pick  2  push  1  eq  skiz  call {}  skiz  call {}  addi  1 ",
      some_label, none_label);
}

std::vector<LabelledInstruction> pair_size_code(const OasmObject& left, const OasmObject& right,
                                                library::Library& library) {
  // Each part's code leaves the part's size including its indicator.
  std::vector<LabelledInstruction> right_code =
      right.compute_size_and_assert_valid_size_indicator(library);
  if (!right.static_length().has_value()) {
    right_code = code(
        " hint right_si_ptr = stack[0]  read_mem  1  hint right_si = stack[1]  addi  2 {}  "
        "hint calculated_right = stack[0]  dup  1  eq  assert  error_id  221  addi  1 ",
        right_code);
  }
  std::vector<LabelledInstruction> left_code =
      left.compute_size_and_assert_valid_size_indicator(library);
  if (!left.static_length().has_value()) {
    left_code = code(
        " hint left_si_ptr = stack[0]  read_mem  1  addi  2 {}  hint calculated_left = "
        "stack[0]  dup  1  eq  assert  error_id  220  addi  1 ",
        left_code);
  }
  // Works on a copy of the address, because the left part begins at a + right size. With a right
  // list of size 5 behind its indicator and a left part of one word, the left starts at a + 6 and
  // the total is 7.
  return code(
      " dup  0 {}  hint right_ptr_or_right_si = stack[1]  hint right_size_incl_pot_si = "
      "stack[0]  pick  1  dup  1  add  hint left: Pointer = stack[0] {}  hint left_size_incl_si "
      "= stack[0]  add ",
      right_code, left_code);
}

}  // namespace oasm_lib::structure::manual_oasm_object_implementations
