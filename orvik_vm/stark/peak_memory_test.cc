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
  // FRI's rounds 208. For the default parameters the quotient stage's 11992 per padded row is
  // the peak; for the others FRI's.
  const Case kCases[] = {
      {"default, 2^8", Stark{}, 256, 11992 * 256},
      {"default, 2^16", Stark{}, uint64_t{1} << 16, uint64_t{11992} << 16},
      {"default, 2^21: 25.1 GB", Stark{}, uint64_t{1} << 21, uint64_t{25'149'046'784}},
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

// The kept columns fill the quotient stage up to the budget: the stage's bytes (tables, margin
// and processor trace 6480 per padded row, two trees 160 per FRI row, the cosets' quotients 96
// per randomized row) with the kept columns stay within 12000 per padded row, and one more
// column would not, unless every column is kept.
TEST(KeptCoefficientColumns, AsManyAsTheBudgetHolds) {
  struct Case {
    const char* name;
    uint64_t padded_height, randomized, fri;
    std::size_t main, aux;
  };
  const Case kCases[] = {
      {"default, 2^16: 4048 bytes per row left", 1 << 16, 1 << 17, 1 << 19, 379, 42},
      {"default, 2^8", 256, 512, 2048, 379, 42},
      {"default, 2^6: part of the main table", 64, 256, 1024, 322, 0},
      {"expansion factor 8", 256, 512, 4096, 346, 0},
      {"FRI trees beyond the budget", 256, 512, 1 << 15, 0, 0},
      {"a large budget: every column", 1 << 10, 1 << 10, 1 << 10, 379, 88},
      {"no rows", 0, 128, 512, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const quotient::KeptCoefficientColumns kept =
        kept_coefficient_columns(c.padded_height, c.randomized, c.fri);
    EXPECT_EQ(kept.main, c.main);
    EXPECT_EQ(kept.aux, c.aux);
    if (c.padded_height == 0) continue;
    const uint64_t held = c.padded_height * 6480 + c.fri * 160 + c.randomized * 96;
    const uint64_t stage = held + c.padded_height * (8 * kept.main + 24 * kept.aux);
    const uint64_t budget = c.padded_height * kProvingBudgetBytesPerRow;
    if (held >= budget) continue;
    EXPECT_LE(stage, budget);
    const uint64_t next_column = c.padded_height * (kept.main < 379 ? 8 : 24);
    if (kept.main < 379 || kept.aux < 88) {
      EXPECT_GT(stage + next_column, budget);
    }
  }
}

}  // namespace
}  // namespace orvik_vm::stark
