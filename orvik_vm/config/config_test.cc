/*
 * Exercises the caching setting through the real process environment, and the memory test through
 * the machine's own figures. Since CONFIG is fixed at a thread's first use, each reading is made
 * on a fresh thread, started after the variable has been set.
 */
#include "orvik_vm/config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace orvik_vm::config {
namespace {

// Runs `fn` on a thread of its own, which reads OVM_LDE_TRACE afresh.
template <typename F>
auto on_new_thread(F fn) {
  // The result is created before the thread runs, so its type must be default-constructible and
  // assignable. Joining first makes the value complete before it is returned.
  decltype(fn()) result{};
  std::thread([&] { result = fn(); }).join();
  return result;
}

TEST(Config, ReadsTheCachingChoiceFromTheEnvironmentOncePerThread) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<LdeTraceCaching> expected;
  };
  const Case kCases[] = {
      {"cache", LdeTraceCaching::kCache},
      {"CACHE", LdeTraceCaching::kCache},
      {"CaChE", LdeTraceCaching::kCache},
      {"no_cache", LdeTraceCaching::kNoCache},
      {"No_Cache", LdeTraceCaching::kNoCache},
      {"NO_CACHE", LdeTraceCaching::kNoCache},
      {" cache", std::nullopt},
      {"cache ", std::nullopt},
      {"no-cache", std::nullopt},
      {"nocache", std::nullopt},
      {"", std::nullopt},
      {"\xff", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    // Tests the parser directly, then the same text through the environment, so a failure shows
    // which half is at fault.
    EXPECT_EQ(Config::parse(c.value).lde_trace_caching, c.expected);
    if (c.value == nullptr) {
      ::unsetenv(kLdeTraceVariable);
    } else {
      ::setenv(kLdeTraceVariable, c.value, 1);
    }
    EXPECT_EQ(on_new_thread([] { return CONFIG.lde_trace_caching; }), c.expected);
  }

  // A thread keeps what it read first.
  ::setenv(kLdeTraceVariable, "cache", 1);
  const auto [before, after] = on_new_thread([] {
    // This first access initialises the thread's CONFIG; the change that follows comes too late to
    // affect it.
    const auto first = CONFIG.lde_trace_caching;
    ::setenv(kLdeTraceVariable, "no_cache", 1);
    return std::pair{first, CONFIG.lde_trace_caching};
  });
  EXPECT_EQ(before, LdeTraceCaching::kCache);
  EXPECT_EQ(after, LdeTraceCaching::kCache);
  // The inner thread's change is process-wide, so a new thread picks up "no_cache".
  EXPECT_EQ(on_new_thread([] { return CONFIG.lde_trace_caching; }), LdeTraceCaching::kNoCache);
  ::unsetenv(kLdeTraceVariable);
}

TEST(Config, AnExtensionFitsOnlyWhenItsSizeIsRepresentableAndAvailable) {
  const auto available = available_memory_bytes();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0u);
  // 1024 * 379 * 8 is 3104768 bytes, about 3 MB; the next case has no rows and needs 0 bytes.
  EXPECT_TRUE(extension_fits_in_memory(1024, 379, 8));
  EXPECT_TRUE(extension_fits_in_memory(0, 88, 24));
  // Products that overflow, and sizes beyond the machine.
  EXPECT_FALSE(extension_fits_in_memory(uint64_t{1} << 40, uint64_t{1} << 30, 8));
  // The element count fits, but 2^60 * 24 bytes exceeds 2^63 - 1, so the second guard refuses it.
  EXPECT_FALSE(extension_fits_in_memory(uint64_t{1} << 60, 1, 24));
  // Memory is measured again inside the call; asking for twice the earlier figure leaves room for
  // drift between the readings.
  EXPECT_FALSE(extension_fits_in_memory(*available, 1, 2));
}

}  // namespace
}  // namespace orvik_vm::config
