/*
 * Generates straight-line code that absorbs a fixed number of memory words. The size is split at
 * generation time into full chunks, absorbed straight from memory, and a remainder that is laid on
 * the stack above its padding.
 */
#include "oasm_lib/hashing/absorb_multiple_static_size.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/memory/memory.h"

namespace oasm_lib::hashing {

using data_type::DataType;

namespace {

constexpr uint64_t kRate = 10;

void append(std::vector<LabelledInstruction>& out, const std::vector<LabelledInstruction>& in) {
  out.insert(out.end(), in.begin(), in.end());
}

}  // namespace

AbsorbMultipleStaticSize::AbsorbMultipleStaticSize(uint64_t size)
    : DeclaredSnippet(
          {.entrypoint = assembly::fill("oasmlib_hashing_absorb_multiple_static_size_{}", size),
           .inputs = {{DataType::VoidPointer(), "*sequence"}},
           .outputs = {{DataType::VoidPointer(), "(sequence + size)"}}}),
      size_(size) {}

// [s] → [0, 0, 0, 0, s] → n × sponge_absorb_mem → [q = s + 10n] → [q, 0 × (g − 1), 1,
// q + m − 1] → read the m remainder words, the word at q on top → absorb → [s + size].
std::vector<LabelledInstruction> AbsorbMultipleStaticSize::code(library::Library&) const {
  const uint64_t num_full_chunks = size_ / kRate;
  const uint64_t num_remaining = size_ % kRate;
  // Ranges from 1 to 10: size 10 leaves no remainder, so a whole chunk of padding follows the full
  // one.
  const uint64_t num_padding = kRate - num_remaining;  // the 1 included

  const std::vector<LabelledInstruction> full_chunks(num_full_chunks,
                                                     assembly::parse("sponge_absorb_mem").at(0));

  std::vector<LabelledInstruction> tail;
  const LabelledInstruction push_zero = assembly::parse(" push  0 ").at(0);
  tail.insert(tail.end(), num_padding - 1, push_zero);
  append(tail, assembly::parse(" push  1 "));
  // The padding lies above the pointer q, so q is num_padding deep: `dup 6` for size 4.
  append(tail, assembly::code(" dup {} ", num_padding));
  // Reading runs downwards from the last remainder word; with one word that is q itself.
  if (num_remaining >= 2) append(tail, assembly::code(" push {}  add ", num_remaining - 1));
  append(tail, memory::load_words_from_memory_pop_pointer(num_remaining));

  // The final addition moves q past the remainder, giving s + size.
  return assembly::code(
      "{}:  push  0  push  0  push  0  push  0  swap  4 {}  swap  4  pop  4 {}  sponge_absorb  "
      "push {}  add  return ",
      entrypoint(), full_chunks, tail, num_remaining);
}

}  // namespace oasm_lib::hashing
