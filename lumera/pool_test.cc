#include "lumera/pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "lumera/panic.h"

namespace lumera {
namespace {

TEST(Pool, ParseThreadCount) {
  struct Case {
    const char* text;
    size_t n;
  };
  const Case kCases[] = {{nullptr, 0},
                         {"", 0},
                         {"8", 8},
                         {"0", 0},
                         {"-1", 0},
                         {"8x", 0},
                         {" 8", 0},
                         {"1", 1},
                         {"1024", kMaxPoolThreads},
                         {"1025", kMaxPoolThreads},
                         // Above the int range, where a cast to int would turn negative.
                         {"4294967296", kMaxPoolThreads},
                         // Above the size_t range.
                         {"99999999999999999999999", kMaxPoolThreads},
                         {"99999999999999999999999x", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    EXPECT_EQ(parse_thread_count(c.text), c.n);
  }
}

TEST(Pool, ParallelForCoversTheRangeOnceForEveryPoolSize) {
  for (size_t threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<int> hits(10000, 0);
    with_pool_threads(threads, [&] {
      EXPECT_EQ(pool_threads(), threads);
      parallel_for(0, hits.size(), 7, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) ++hits[i];
      });
    });
    EXPECT_EQ(std::accumulate(hits.begin(), hits.end(), 0), 10000);
    EXPECT_EQ(*std::min_element(hits.begin(), hits.end()), 1);
  }
}

// Registered a second time with VELTOR_POOL_THREADS=2 (see CMakeLists.txt).
TEST(Pool, SizeFromTheEnvironmentHoldsForEveryLoop) {
  const size_t n = parse_thread_count(std::getenv("VELTOR_POOL_THREADS"));
  if (n == 0) GTEST_SKIP() << "VELTOR_POOL_THREADS is not set";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(pool_threads(), n);
    // The arena may hand a worker's slot to another worker within a loop, so the bound is on
    // the chunks that run at once, not on the threads that ran one.
    std::atomic<size_t> running{0}, most_running{0};
    std::atomic<bool> all_in_the_pool{true};
    parallel_for(0, 256, 1, [&](size_t, size_t) {
      if (pool_threads() != n) all_in_the_pool = false;
      const size_t now = ++running;
      size_t most = most_running.load();
      while (now > most && !most_running.compare_exchange_weak(most, now)) {
      }
      std::this_thread::yield();
      --running;
    });
    EXPECT_TRUE(all_in_the_pool);
    EXPECT_LE(most_running.load(), n);
    // Leaving another arena must not move the caller's later loops out of the pool.
    with_pool_threads(3, [] { parallel_for(0, 64, 1, [](size_t, size_t) {}); });
  }
}

TEST(Pool, NestedLoopsFinish) {
  std::atomic<int> count{0};
  parallel_for(0, 64, 1, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      parallel_for(0, 64, 1, [&](size_t a, size_t b) { count += static_cast<int>(b - a); });
    }
  });
  EXPECT_EQ(count.load(), 64 * 64);
}

TEST(Pool, ParallelInvokeStaysInTheCallersPool) {
  std::atomic<int> in_pool_of_three{0};
  with_pool_threads(3, [&] {
    parallel_invoke([&] { in_pool_of_three += pool_threads() == 3; },
                    [&] { in_pool_of_three += pool_threads() == 3; });
  });
  EXPECT_EQ(in_pool_of_three.load(), 2);
}

TEST(Pool, ExceptionsReachTheCaller) {
  EXPECT_THAT(
      [] {
        parallel_for(0, 1000, 1, [](size_t lo, size_t) {
          if (lo >= 500) panic("boom");
        });
      },
      testing::ThrowsMessage<Panic>("boom"));
}

}  // namespace
}  // namespace lumera
