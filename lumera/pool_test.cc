#include "lumera/pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <vector>

#include "lumera/panic.h"

namespace lumera {
namespace {

TEST(Pool, ParseThreadCount) {
  struct Case { const char* text; size_t n; };
  const Case kCases[] = {{nullptr, 0}, {"", 0}, {"8", 8}, {"0", 0}, {"-1", 0}, {"8x", 0},
                         {" 8", 0}, {"1", 1}};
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

TEST(Pool, NestedLoopsFinish) {
  std::atomic<int> count{0};
  parallel_for(0, 64, 1, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      parallel_for(0, 64, 1, [&](size_t a, size_t b) { count += static_cast<int>(b - a); });
    }
  });
  EXPECT_EQ(count.load(), 64 * 64);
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
