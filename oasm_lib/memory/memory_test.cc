/*
 * Checks the address constants of the memory map and the exact instruction sequences of the
 * transfer helpers. Nothing is run on the VM here: sequences are compared as rendered text or as
 * parsed instructions.
 */
#include "oasm_lib/memory/memory.h"

#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::memory {
namespace {

// Field subtraction wraps around, so 0 − 1 is p − 1; this checks the constants without going
// through kP.
TEST(Memory, Constants) {
  EXPECT_EQ(DYNAMIC_PAGE_COUNTER_ADDRESS, BFieldElement(0) - BFieldElement(1));
  EXPECT_EQ(DYNAMIC_PAGE_COUNTER_ADDRESS.to_string(), "-1");
  EXPECT_EQ(STATIC_ALLOCATION_TOP_ADDRESS, BFieldElement(0) - BFieldElement(2));
  EXPECT_EQ(MEMORY_PAGE_WORDS, 4294967296u);
  EXPECT_EQ(DYNAMIC_PAGE_LIMIT, 2147483647u);
}

// The cases cover no words, a remainder alone, full chunks alone (5 and 15) and both together (6,
// 7 and 12). With n = 0 only the popping variant emits anything, since it still has to drop the
// pointer.
TEST(Memory, TransferCodeListings) {
  struct Case {
    uint64_t n;
    std::string load, load_pop, write;
  };
  const Case kCases[] = {
      {0, "", "pop 1", ""},
      {1, "read_mem 1", "read_mem 1 pop 1", "write_mem 1"},
      {5, "read_mem 5", "read_mem 5 pop 1", "write_mem 5"},
      {6, "read_mem 5 read_mem 1", "read_mem 5 read_mem 1 pop 1", "write_mem 5 write_mem 1"},
      {7, "read_mem 5 read_mem 2", "read_mem 5 read_mem 2 pop 1", "write_mem 5 write_mem 2"},
      {12, "read_mem 5 read_mem 5 read_mem 2", "read_mem 5 read_mem 5 read_mem 2 pop 1",
       "write_mem 5 write_mem 5 write_mem 2"},
      {15, "read_mem 5 read_mem 5 read_mem 5", "read_mem 5 read_mem 5 read_mem 5 pop 1",
       "write_mem 5 write_mem 5 write_mem 5"},
  };
  for (const Case& c : kCases) {
    // Names the word count in a failure message, as the cases share the same three expectations.
    SCOPED_TRACE(testing::Message() << "n=" << c.n);
    EXPECT_EQ(assembly::render(load_words_from_memory_leave_pointer(c.n)), c.load);
    EXPECT_EQ(assembly::render(load_words_from_memory_pop_pointer(c.n)), c.load_pop);
    EXPECT_EQ(assembly::render(write_words_to_memory_leave_pointer(c.n)), c.write);
  }
}

TEST(Memory, ChunksAreTheParsedInstructions) {
  // The directly built chunk equals what the assembler makes of its text.
  EXPECT_EQ(load_words_from_memory_leave_pointer(10), assembly::parse("read_mem 5 read_mem 5"));
  // Five words make exactly one chunk, so this compares the directly built write instruction with
  // no parsed tail involved.
  EXPECT_EQ(write_words_to_memory_leave_pointer(5), assembly::parse("write_mem 5"));
}

}  // namespace
}  // namespace oasm_lib::memory
