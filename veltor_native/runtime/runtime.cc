/*
 * Keeps worker threads and a blocking pool together as one runtime, and records in a thread-local
 * pointer which runtime a thread has entered. RuntimeSlot guards the process's runtime with a
 * read-write lock: counting environments takes it exclusively, entering takes it shared. Enter
 * guards restore the pointer they replaced, so they must end in reverse order on the thread that
 * made them.
 */
#include "veltor_native/runtime/runtime.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "lumera/pool.h"

namespace veltor_native::runtime {
namespace {

thread_local Runtime* current_runtime = nullptr;

}  // namespace

Options Options::from_environment() {
  Options options;
  std::size_t n = lumera::parse_thread_count(std::getenv("VELTOR_RUNTIME_THREADS"));
  // hardware_concurrency may itself return 0 when the count is unknown; the next line then settles
  // for one worker.
  if (n == 0) n = std::thread::hardware_concurrency();
  options.worker_threads = n == 0 ? 1 : n;
  return options;
}

Runtime::Runtime(const Options& options)
    : worker_threads_(options.worker_threads),
      workers_(options.worker_threads),
      blocking_(options.max_blocking_threads, options.blocking_keep_alive) {}

Runtime::~Runtime() {
  shutting_down_.store(true, std::memory_order_relaxed);
  // The flag is already set, so jobs that poll it can end early. This waits for blocking jobs
  // while the workers still run; stop then abandons tasks not yet started.
  blocking_.shutdown();
  workers_.stop();
  workers_.join();
}

Runtime::Enter::Enter(Runtime& runtime) : previous_(current_runtime) { current_runtime = &runtime; }

Runtime::Enter::~Enter() { current_runtime = previous_; }

Runtime* Runtime::current() { return current_runtime; }

RuntimeSlot& RuntimeSlot::instance() {
  // Never destroyed: the last environment's clean-up drops the runtime, not process exit.
  static RuntimeSlot* const slot = new RuntimeSlot;
  return *slot;
}

void RuntimeSlot::register_environment(const Options& options) {
  const std::unique_lock lock(mu_);
  // While a runtime exists, the options of a later registration are ignored.
  if (runtime_ == nullptr) runtime_ = std::make_unique<Runtime>(options);
  ++environments_;
}

void RuntimeSlot::unregister_environment() {
  std::unique_ptr<Runtime> dropped;
  {
    const std::unique_lock lock(mu_);
    LUMERA_CHECK(environments_ > 0, "runtime slot: more clean-ups than registrations");
    if (--environments_ == 0) dropped = std::move(runtime_);
  }
  // Joined outside the lock: a task that spawns meanwhile finds the slot empty.
}

Runtime::Enter RuntimeSlot::enter() {
  const std::shared_lock lock(mu_);
  LUMERA_CHECK(runtime_ != nullptr, "no asynchronous runtime");
  // The guard is built directly in the caller's object, so it outlives the read lock released on
  // return.
  return Runtime::Enter(*runtime_);
}

bool RuntimeSlot::unlocked() {
  std::unique_lock lock(mu_, std::try_to_lock);
  return lock.owns_lock();
}

}  // namespace veltor_native::runtime
