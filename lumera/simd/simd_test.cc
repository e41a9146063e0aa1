/*
 * Checks how a level is parsed, detected, forced for a scope and lowered by the environment. The
 * level is decided once per process, so setting the variable inside a test could come too late;
 * the two environment tests instead look at what the process was started with and skip when it
 * does not suit them. The other level tests compare with cpu_level() or with the level found at
 * their start, so they hold on processors of different levels.
 */
#include "lumera/simd/simd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "lumera/panic.h"
#include "lumera/pool.h"

namespace lumera::simd {
namespace {

TEST(Simd, ParseTakesExactlyTheThreeNames) {
  struct Case {
    const char* text;
    std::optional<Level> level;
  };
  const Case kCases[] = {
      {"portable", Level::kPortable}, {"avx2", Level::kAvx2},  {"avx512", Level::kAvx512},
      {nullptr, std::nullopt},        {"", std::nullopt},      {"AVX2", std::nullopt},
      {"avx2 ", std::nullopt},        {" avx2", std::nullopt}, {"avx", std::nullopt},
      {"avx5120", std::nullopt},      {"sse2", std::nullopt},  {"native", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    EXPECT_EQ(parse(c.text), c.level);
  }
  for (const Level l : {Level::kPortable, Level::kAvx2, Level::kAvx512}) {
    // name() returns a view, which does not promise a terminating null, while parse() takes a C
    // string; hence the copy.
    EXPECT_EQ(parse(std::string(name(l)).c_str()), l);
  }
}

TEST(Simd, CpuLevelsRunFromPortableToTheCpuLevel) {
  const std::span<const Level> levels = cpu_levels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), Level::kPortable);
  EXPECT_EQ(levels.back(), cpu_level());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Value equal to index means that the list has no gaps and no duplicates.
    EXPECT_EQ(static_cast<std::size_t>(levels[i]), i);
  }
#if !defined(__x86_64__)
  EXPECT_EQ(cpu_level(), Level::kPortable);
#endif
}

TEST(Simd, ScopedLevelHoldsOnEveryPoolThreadAndIsRestored) {
  const Level before = level();
  for (const Level forced : cpu_levels()) {
    SCOPED_TRACE(name(forced));
    {
      const ScopedLevel scope(forced);
      EXPECT_EQ(level(), forced);
      std::atomic<bool> all_forced{true};
      // Splitting the range into chunks of one index gives the pool's threads a chance to take
      // part, so level() is read from more than the calling thread.
      parallel_for(0, 256, 1, [&](std::size_t, std::size_t) {
        if (level() != forced) all_forced = false;
      });
      EXPECT_TRUE(all_forced);
      {
        const ScopedLevel inner(Level::kPortable);
        EXPECT_EQ(level(), Level::kPortable);
      }
      // The inner scope must give back the outer scope's level, not the one from before both.
      EXPECT_EQ(level(), forced);
      EXPECT_EQ(runs(Level::kPortable), true);
      EXPECT_EQ(runs(Level::kAvx2), forced >= Level::kAvx2);
      EXPECT_EQ(runs(Level::kAvx512), forced >= Level::kAvx512);
    }
    EXPECT_EQ(level(), before);
  }
}

TEST(Simd, ScopedLevelAboveTheCpuIsRefused) {
  if (cpu_level() == Level::kAvx512) GTEST_SKIP() << "this CPU runs every level";
  const Level before = level();
  // One step above the processor: kAvx512 (2) where cpu_level() is kAvx2 (1). The skip above keeps
  // this from producing a value outside the enum.
  const auto above = static_cast<Level>(static_cast<uint8_t>(cpu_level()) + 1);
  EXPECT_THAT(
      [&] { const ScopedLevel scope(above); },
      testing::ThrowsMessage<Panic>(testing::HasSubstr("SIMD level above what the CPU runs")));
  EXPECT_EQ(level(), before);
}

// Registered a second time with VELTOR_SIMD=portable (see CMakeLists.txt).
TEST(Simd, EnvironmentLowersTheLevel) {
  const char* text = std::getenv(kSimdVariable);
  if (text == nullptr || std::string(text) != "portable") {
    GTEST_SKIP() << "VELTOR_SIMD is not portable";
  }
  // Portable is the lowest level, so the setting takes effect whatever the processor.
  EXPECT_EQ(level(), Level::kPortable);
  // A forced level may still be any the CPU runs, and ends back at the setting.
  {
    const ScopedLevel scope(cpu_level());
    EXPECT_EQ(level(), cpu_level());
  }
  EXPECT_EQ(level(), Level::kPortable);
}

// Registered a second time with VELTOR_SIMD=AVX2 (see CMakeLists.txt).
TEST(Simd, EnvironmentNamingNoLevelIsIgnored) {
  const char* text = std::getenv(kSimdVariable);
  // AVX2 in capitals passes this guard, because parse() matches case exactly.
  if (text == nullptr || parse(text).has_value()) {
    GTEST_SKIP() << "VELTOR_SIMD is unset or names a level";
  }
  EXPECT_EQ(level(), cpu_level());
}

}  // namespace
}  // namespace lumera::simd
