// The map of VM memory that generated code shares, and the code that moves a run of words
// between the stack and memory.
//
//   0 … 2^32 − 1           page 0: a program's secret-input objects, from address 0 upward
//   k·2^32 … (k+1)·2^32 − 1 dynamic page k (1 ≤ k < DYNAMIC_PAGE_LIMIT), handed out in order
//   −1                      DYNAMIC_PAGE_COUNTER_ADDRESS: the next page number (0 reads as 1)
//   −2 downward             static blocks of Library::kmalloc, the first ending at −2
//
// A value of n words written at address a has its top-of-stack word at a and its deepest word
// at a + n − 1. A list pointer addresses the length word; element i of stack size s occupies
// a + 1 + i·s … a + (i + 1)·s. Thread-safe: pure functions.
#pragma once

#include <cstdint>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace oasm_lib::memory {

using lumera::math::BFieldElement;
using orvik_isa::instruction::LabelledInstruction;

// = −1, the field element p − 1.
inline constexpr BFieldElement DYNAMIC_PAGE_COUNTER_ADDRESS(BFieldElement::kP - 1);
// = 2^32; page k starts at k · MEMORY_PAGE_WORDS.
inline constexpr uint64_t MEMORY_PAGE_WORDS = uint64_t{1} << 32;
// = 2^31 − 1; a page number handed out is below it.
inline constexpr uint64_t DYNAMIC_PAGE_LIMIT = (uint64_t{1} << 31) - 1;
// = −2, the field element p − 2: where the first static block ends.
inline constexpr BFieldElement STATIC_ALLOCATION_TOP_ADDRESS(BFieldElement::kP - 2);

// With a pointer q on top: pushes the words at q, q − 1, …, q − n + 1 (the word at q deepest)
// and leaves q − n on top of them. read_mem 5 per five words, the remainder last.
[[nodiscard]] std::vector<LabelledInstruction> load_words_from_memory_leave_pointer(uint64_t n);

// As load_words_from_memory_leave_pointer, then pops the pointer.
[[nodiscard]] std::vector<LabelledInstruction> load_words_from_memory_pop_pointer(uint64_t n);

// With a pointer p on top and n words beneath: stores the word directly beneath the pointer at
// p, the next at p + 1, …, the n-th at p + n − 1, and leaves p + n on top.
[[nodiscard]] std::vector<LabelledInstruction> write_words_to_memory_leave_pointer(uint64_t n);

}  // namespace oasm_lib::memory
