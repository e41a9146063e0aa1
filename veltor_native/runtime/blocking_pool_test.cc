#include "veltor_native/runtime/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace veltor_native::runtime {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Liveness bound for the tests below: far above any real wait, only there to fail a hang.
constexpr auto kHang = seconds(60);

TEST(BlockingPool, AJobThatWaitsDoesNotHoldUpTheNext) {
  BlockingPool pool(512, seconds(10));
  std::promise<void> second_ran;
  std::promise<void> first_done;
  // The first job waits for the second: with a single thread this could never finish.
  pool.post([&, second = second_ran.get_future().share()] {
    second.wait();
    first_done.set_value();
  });
  pool.post([&] { second_ran.set_value(); });
  EXPECT_EQ(first_done.get_future().wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(BlockingPool, AtItsMaximumJobsQueueAndRunInOrder) {
  std::vector<int> order;
  {
    BlockingPool pool(1, seconds(10));
    for (int i = 0; i < 50; ++i) pool.post([&order, i] { order.push_back(i); });
    EXPECT_LE(pool.thread_count(), 1u);
  }  // the destructor runs what is queued
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(BlockingPool, IdleThreadsEndAfterTheKeepAliveAndNewOnesStart) {
  BlockingPool pool(4, milliseconds(1));
  std::atomic<int> runs = 0;
  for (int round = 0; round < 3; ++round) {
    std::promise<void> done;
    pool.post([&] {
      ++runs;
      done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(kHang), std::future_status::ready);
    const auto give_up = std::chrono::steady_clock::now() + kHang;
    while (pool.thread_count() != 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(pool.thread_count(), 0u);
  }
  EXPECT_EQ(runs, 3);
}

TEST(BlockingPool, AfterShutdownJobsAreDroppedUnrun) {
  BlockingPool pool(2, seconds(10));
  pool.shutdown();
  auto token = std::make_shared<int>(0);
  bool ran = false;
  pool.post([&ran, token] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);  // the dropped job's captures are gone
  pool.shutdown();
}

}  // namespace
}  // namespace veltor_native::runtime
