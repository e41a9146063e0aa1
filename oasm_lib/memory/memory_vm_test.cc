// The memory-transfer code run on the VM.
#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::memory {
namespace {

using traits::basic_snippet::outputs;
using traits::basic_snippet::run_code;

std::vector<BFieldElement> words_of(uint64_t n) {
  std::vector<BFieldElement> words;
  for (uint64_t i = 0; i < n; ++i) words.push_back(BFieldElement(500 + i));
  return words;
}

TEST(Memory, WriteLaysOutWordsUpwardAndLoadRestoresThem) {
  const BFieldElement p(uint64_t{3} << 32);
  for (const uint64_t n : {0, 1, 4, 5, 6, 7, 12, 15}) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    std::vector<BFieldElement> inputs = words_of(n);
    inputs.push_back(p);

    // Write: the word directly beneath the pointer lands at p, the deepest at p + n − 1.
    auto written =
        run_code(assembly::code("{} halt", write_words_to_memory_leave_pointer(n)), inputs);
    ASSERT_TRUE(written.has_value()) << written.error().to_string();
    EXPECT_EQ(outputs(*written), std::vector{p + BFieldElement(n)});
    for (uint64_t i = 0; i < n; ++i) {
      EXPECT_EQ(written->ram[p + BFieldElement(i)], inputs[n - 1 - i]) << "address p+" << i;
    }

    // Write, then load from the last word written: the stack is as before, with the pointer
    // moved below the run.
    auto round_trip =
        run_code(assembly::code("{} addi -1 {} halt", write_words_to_memory_leave_pointer(n),
                                load_words_from_memory_leave_pointer(n)),
                 inputs);
    ASSERT_TRUE(round_trip.has_value()) << round_trip.error().to_string();
    std::vector<BFieldElement> expected = words_of(n);
    expected.push_back(p - BFieldElement(1));
    EXPECT_EQ(outputs(*round_trip), expected);

    auto popped =
        run_code(assembly::code("{} addi -1 {} halt", write_words_to_memory_leave_pointer(n),
                                load_words_from_memory_pop_pointer(n)),
                 inputs);
    ASSERT_TRUE(popped.has_value()) << popped.error().to_string();
    EXPECT_EQ(outputs(*popped), words_of(n));
  }
}

}  // namespace
}  // namespace oasm_lib::memory
