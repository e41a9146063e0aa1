/*
 * Checks how the cut-off's text is parsed and that each thread reads the variable just once. The
 * caching test uses fresh threads because a thread that has already read the setting would ignore
 * later changes to the variable.
 */
#include "lumera/config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace lumera::config {
namespace {

TEST(MerkleTreeParallelizationCutoff, Parse) {
  struct Case {
    const char* text;
    uint64_t cutoff;
  };
  // The rows cover raising to the minimum, one optional plus sign, leading zeros, the largest
  // 64-bit value and one past it, and text that falls back to 512.
  const Case kCases[] = {
      {nullptr, 512},
      {"0", 2},
      {"1", 2},
      {"2", 2},
      {"64", 64},
      {"+64", 64},
      {"0064", 64},
      {"18446744073709551615", 18446744073709551615ull},
      {"-1", 512},
      {" 64", 512},
      {"64 ", 512},
      {"", 512},
      {"+", 512},
      {"++64", 512},
      {"64k", 512},
      {"0x40", 512},
      {"18446744073709551616", 512},
      {"100000000000000000000", 512},  // 21 digits
      {"\xff\xfe", 512},               // not UTF-8
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
    EXPECT_EQ(MerkleTreeParallelizationCutoff::parse(c.text).value, c.cutoff);
  }
}

// Runs `fn` on a thread of its own, which starts with an empty CONFIG.
template <typename F>
auto on_fresh_thread(F fn) {
  decltype(fn()) result{};
  // The join comes before result is read, so the reference capture stays valid and the write is
  // visible here.
  std::thread([&] { result = fn(); }).join();
  return result;
}

TEST(Config, CutoffIsReadOncePerThread) {
  const char* const kVar = kMerkleTreeParallelizationCutoffVariable;
  const char* const previous = std::getenv(kVar);
  // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;

  ASSERT_EQ(setenv(kVar, "64", 1), 0);
  const auto [first, after_change] = on_fresh_thread([&] {
    EXPECT_FALSE(CONFIG.merkle_tree_parallelization_cutoff.has_value());
    const uint64_t first = CONFIG.merkle_tree_parallelization_cutoff_value();
    setenv(kVar, "128", 1);
    return std::pair{first, CONFIG.merkle_tree_parallelization_cutoff_value()};
  });
  EXPECT_EQ(first, 64u);
  EXPECT_EQ(after_change, 64u);
  EXPECT_EQ(on_fresh_thread([] { return CONFIG.merkle_tree_parallelization_cutoff_value(); }),
            128u);

  ASSERT_EQ(unsetenv(kVar), 0);
  EXPECT_EQ(on_fresh_thread([] { return CONFIG.merkle_tree_parallelization_cutoff_value(); }),
            512u);

  // If there was no earlier value, the unsetenv above has already restored that state.
  if (saved) setenv(kVar, saved->c_str(), 1);
}

}  // namespace
}  // namespace lumera::config
