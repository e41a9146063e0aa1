// BlockingPool: the threads that run work which waits (an HTTP exchange) or computes for long
// (a VM run, a proof), away from the runtime's workers. A job never waits for a busy thread:
// with no idle thread the pool starts one, up to its maximum; idle threads end after the
// keep-alive. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace veltor_native::runtime {

class BlockingPool {
 public:
  // REQUIRES: max_threads >= 1.
  BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
  // Runs the jobs still queued, waits for the running ones, joins every thread.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues `job`; it runs on an idle thread, else on a new one while fewer than the maximum
  // run, else when a thread frees up. After shutdown began the job is dropped unrun.
  // A job must not throw.
  void post(std::function<void()> job);

  // Stops taking jobs and waits as the destructor does; idempotent.
  void shutdown();

  // Threads alive now, busy or idle.
  [[nodiscard]] std::size_t thread_count();

 private:
  void run_thread();
  void join_retired(std::unique_lock<std::mutex>& lock);

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::unordered_map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> retired_;  // ended by keep-alive, not yet joined
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace veltor_native::runtime
