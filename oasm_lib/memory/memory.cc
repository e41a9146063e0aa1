/*
 * Builds instruction sequences that move n words between stack and memory. Loading and writing
 * share one splitting helper and differ only in the instruction passed to it. Each instruction
 * leaves the pointer where the next one starts, so the pieces need no address arithmetic between
 * them.
 */
#include "oasm_lib/memory/memory.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::memory {

namespace {

using orvik_isa::instruction::WordCount;
using SymbolicInstruction = orvik_isa::instruction::AnInstruction<std::string>;

// Has to agree with the WordCount::N5 chunks passed in below, since the number of chunks is n
// divided by this.
constexpr uint64_t kMaxWordsPerInstruction = 5;

// Chunks of five first (`chunk` built directly), then the remainder parsed from its template.
std::vector<LabelledInstruction> chunked(uint64_t n, const LabelledInstruction& chunk,
                                         std::vector<LabelledInstruction> (*remainder)(uint64_t)) {
  // For n = 12 this gives two chunks, and the remainder call adds one instruction for 2 words.
  std::vector<LabelledInstruction> out(n / kMaxWordsPerInstruction, chunk);
  // Multiples of five, 0 included, skip the tail, so no zero-word instruction is requested.
  if (const uint64_t r = n % kMaxWordsPerInstruction; r != 0) {
    const std::vector<LabelledInstruction> tail = remainder(r);
    out.insert(out.end(), tail.begin(), tail.end());
  }
  return out;
}

}  // namespace

std::vector<LabelledInstruction> load_words_from_memory_leave_pointer(uint64_t n) {
  return chunked(n, LabelledInstruction(SymbolicInstruction::read_mem(WordCount::N5)),
                 [](uint64_t r) { return assembly::code(" read_mem {} ", r); });
}

std::vector<LabelledInstruction> load_words_from_memory_pop_pointer(uint64_t n) {
  // The pointer is on the stack even when n is 0, so the pop is emitted regardless.
  return assembly::code("{}  pop  1 ", load_words_from_memory_leave_pointer(n));
}

std::vector<LabelledInstruction> write_words_to_memory_leave_pointer(uint64_t n) {
  return chunked(n, LabelledInstruction(SymbolicInstruction::write_mem(WordCount::N5)),
                 [](uint64_t r) { return assembly::code(" write_mem {} ", r); });
}

}  // namespace oasm_lib::memory
