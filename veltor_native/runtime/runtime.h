// The asynchronous runtime: worker threads (Boost.Asio) that run one task per asynchronous
// call, and a blocking pool for work that waits or computes for long. One per process, in a
// slot guarded by a read-write lock that is held only while the runtime is entered or a task
// is spawned. A thread that runs module code has the runtime entered as its current one.
// Thread-safe.
#pragma once

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <utility>

#include "lumera/panic.h"
#include "veltor_native/runtime/blocking_pool.h"
#include "veltor_native/runtime/completion.h"

namespace veltor_native::runtime {

struct Options {
  std::size_t worker_threads = 1;
  std::size_t max_blocking_threads = 512;
  std::chrono::milliseconds blocking_keep_alive{10'000};

  // Workers from VELTOR_RUNTIME_THREADS (a positive number), else the CPU count.
  [[nodiscard]] static Options from_environment();
};

class Runtime {
 public:
  explicit Runtime(const Options& options);
  // Marks the runtime as shutting down, finishes the blocking jobs, stops the workers (tasks
  // not yet started are dropped unrun) and joins every thread. REQUIRES: not called on one of
  // the runtime's own threads.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Makes `runtime` the calling thread's current runtime until the guard goes, then restores
  // the previous one.
  class Enter {
   public:
    explicit Enter(Runtime& runtime);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    Runtime* previous_;
  };

  // The calling thread's current runtime, or null.
  [[nodiscard]] static Runtime* current();

  // Runs `task()` on a worker, with this runtime entered. A task settles its own failures;
  // an exception that escapes it is dropped with it.
  template <typename Task>
  void spawn(Task&& task) {
    boost::asio::post(workers_, [this, task = std::forward<Task>(task)]() mutable {
      const Enter enter(*this);
      try {
        task();
      } catch (...) {
      }
    });
  }

  // Runs `job()` on the blocking pool, with this runtime entered; as `spawn` otherwise.
  template <typename Job>
  void spawn_blocking(Job&& job) {
    blocking_.post([this, job = std::forward<Job>(job)]() mutable {
      const Enter enter(*this);
      try {
        job();
      } catch (...) {
      }
    });
  }

  // Set once the runtime is being dropped; long blocking jobs poll it to end early.
  [[nodiscard]] bool shutting_down() const {
    return shutting_down_.load(std::memory_order_relaxed);
  }

  [[nodiscard]] std::size_t worker_threads() const { return worker_threads_; }

 private:
  const std::size_t worker_threads_;
  std::atomic<bool> shutting_down_{false};
  boost::asio::thread_pool workers_;
  BlockingPool blocking_;
};

// Runs `fn()` (returning an Outcome) on the blocking pool of the calling thread's runtime and
// settles `done` with it; a panic settles it as Completion::guard does. REQUIRES: a runtime
// is entered (panics "no asynchronous runtime" otherwise).
template <typename F>
void settle_from_blocking_pool(const Completion& done, F fn) {
  Runtime* runtime = Runtime::current();
  LUMERA_CHECK(runtime != nullptr, "no asynchronous runtime");
  runtime->spawn_blocking(
      [done, fn = std::move(fn)]() mutable { done.guard([&] { done.settle(fn()); }); });
}

// The process-wide runtime slot. The binding layer counts each JavaScript environment that
// loads the module; the runtime lives from the first registration to the last clean-up.
class RuntimeSlot {
 public:
  [[nodiscard]] static RuntimeSlot& instance();

  // Counts an environment; creates the runtime when there is none.
  void register_environment(const Options& options);
  // Uncounts one; the last one drops the runtime (outside the lock's readers).
  void unregister_environment();

  // Enters the runtime on the calling thread for the guard's lifetime. The read lock is held
  // only while entering. Panics "no asynchronous runtime" when the slot is empty.
  [[nodiscard]] Runtime::Enter enter();

  // Calls fn(runtime) under the read lock: for spawning only. Panics as `enter` does.
  template <typename F>
  void with_runtime(F&& fn) {
    const std::shared_lock lock(mu_);
    LUMERA_CHECK(runtime_ != nullptr, "no asynchronous runtime");
    std::forward<F>(fn)(*runtime_);
  }

  // Whether no reader holds the lock right now (it can be taken exclusively).
  [[nodiscard]] bool unlocked();

 private:
  std::shared_mutex mu_;
  std::unique_ptr<Runtime> runtime_;
  std::size_t environments_ = 0;
};

}  // namespace veltor_native::runtime
