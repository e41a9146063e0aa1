#include "orvik_vm/stark/peak_memory.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvik_vm::stark {
namespace {

TEST(PeakProvingMemory, FiguresForTheDefaultAndOtherParameters) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  Stark wider;
  wider.fri_expansion_factor = 8;
  Stark more_randomizers;
  more_randomizers.trace_randomizer_count = 300;
  struct Case {
    const char* name;
    Stark stark;
    uint64_t padded_height;
    uint64_t bytes;
  };
  // Per padded row: tables 5144, margin 1024, processor trace 312; per FRI row: trees 240 and
  // FRI's rounds 208.
  const Case kCases[] = {
      {"default, 2^8", Stark{}, 256, 10064 * 256},
      {"default, 2^16", Stark{}, uint64_t{1} << 16, uint64_t{10064} << 16},
      {"default, 2^21: 21.1 GB", Stark{}, uint64_t{1} << 21, uint64_t{21'105'737'728}},
      // 64 + 98 rows randomize to 256, the FRI domain has 1024: 64 x 6480 + 1024 x 448.
      {"default, 2^6", Stark{}, 64, 64 * 6480 + 1024 * 448},
      {"expansion factor 8", wider, 256, 256 * 6480 + 4096 * 448},
      // 256 + 300 rows randomize to 1024, the FRI domain has 4096.
      {"300 randomizers", more_randomizers, 256, 256 * 6480 + 4096 * 448},
      {"beyond any memory", Stark{}, uint64_t{1} << 60, kMax},
      {"the largest height", Stark{}, kMax, kMax},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(peak_proving_memory(c.stark, c.padded_height), c.bytes) << c.name;
}

}  // namespace
}  // namespace orvik_vm::stark
