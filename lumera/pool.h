// The process-wide data-parallel pool: one oneTBB arena, created on first use and sized from
// VELTOR_POOL_THREADS (else the CPU count). Every parallel loop of the system goes through
// these helpers. Thread-safe; loops may nest, also from inside a pool worker.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define LUMERA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMERA_TSAN 1
#endif
#endif

#ifdef LUMERA_TSAN
// ThreadSanitizer's annotations of a happens-before edge through `addr`.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace lumera {

// The arena of the process-wide pool.
[[nodiscard]] tbb::task_arena& pool_arena();

// The number of threads of the pool that runs the calling thread's loops: the pool of an
// enclosing `with_pool_threads`, else the process-wide pool.
[[nodiscard]] std::size_t pool_threads();

// The most threads a pool takes; a larger count asks for this many.
inline constexpr std::size_t kMaxPoolThreads = 1024;

// Parses a thread-count setting: a positive decimal number, capped at kMaxPoolThreads, else 0
// (meaning "not set").
[[nodiscard]] std::size_t parse_thread_count(const char* text);

namespace internal {
// Whether the calling thread runs inside one of the pool's arenas: in `in_pool`,
// `with_pool_threads` or a chunk of a pool loop. A thread that has left an arena is outside
// again, even though oneTBB keeps it registered.
[[nodiscard]] bool inside_arena();

// The fork and the join of a pool loop, told to ThreadSanitizer: oneTBB hands chunks to its
// workers, and a chunk's exception back to the caller, inside a library that ThreadSanitizer
// does not see, so without these edges every access of a chunk to the caller's data would read
// as a race. Real races between chunks stay visible. Empty in other builds.
//
// LoopSync is the caller's side: the fork on construction, the join on destruction, also when
// a chunk's exception leaves the loop.
class LoopSync {
 public:
  LoopSync() {
#ifdef LUMERA_TSAN
    __tsan_release(&fork_);
#endif
  }
  ~LoopSync() {
#ifdef LUMERA_TSAN
    __tsan_acquire(&join_);
#endif
  }
  LoopSync(const LoopSync&) = delete;
  LoopSync& operator=(const LoopSync&) = delete;

 private:
  friend class ChunkSync;
  // Only their addresses matter.
  [[maybe_unused]] mutable char fork_ = 0;
  [[maybe_unused]] mutable char join_ = 0;
};

// A chunk's side: after the fork on construction, before the join on destruction, also when
// the chunk throws.
class ChunkSync {
 public:
  explicit ChunkSync([[maybe_unused]] const LoopSync& sync) : sync_(sync) {
#ifdef LUMERA_TSAN
    __tsan_acquire(&sync_.fork_);
#endif
  }
  ~ChunkSync() {
#ifdef LUMERA_TSAN
    __tsan_release(&sync_.join_);
#endif
  }
  ChunkSync(const ChunkSync&) = delete;
  ChunkSync& operator=(const ChunkSync&) = delete;

 private:
  [[maybe_unused]] const LoopSync& sync_;
};

// Marks the calling thread as inside an arena for its lifetime.
class ArenaScope {
 public:
  ArenaScope();
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
};
}  // namespace internal

// Runs `fn` on the calling thread's pool: inside an arena already, directly; else inside the
// process-wide arena. Exceptions thrown by `fn` reach the caller.
template <typename F>
decltype(auto) in_pool(F&& fn) {
  if (internal::inside_arena()) return std::forward<F>(fn)();
  return pool_arena().execute([&]() -> decltype(auto) {
    const internal::ArenaScope scope;
    return std::forward<F>(fn)();
  });
}

// Calls body(lo, hi) on disjoint chunks covering [begin, end), each at least `min_chunk`
// long where the range allows; a range of at most `min_chunk` runs serially on the caller.
// Returns when every chunk is done; the first exception thrown by a chunk is rethrown.
template <typename Body>
void parallel_for(std::size_t begin, std::size_t end, std::size_t min_chunk, Body&& body) {
  if (begin >= end) return;
  if (min_chunk == 0) min_chunk = 1;
  if (end - begin <= min_chunk) {
    body(begin, end);
    return;
  }
  in_pool([&] {
    const internal::LoopSync sync;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, min_chunk),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        const internal::ChunkSync chunk(sync);
                        const internal::ArenaScope scope;
                        body(r.begin(), r.end());
                      });
  });
}

// Runs the callables in parallel on the pool and returns when all are done.
template <typename... Fs>
void parallel_invoke(Fs&&... fns) {
  in_pool([&] {
    const internal::LoopSync sync;
    tbb::parallel_invoke([&fn = fns, &sync] {
      const internal::ChunkSync chunk(sync);
      const internal::ArenaScope scope;
      fn();
    }...);
  });
}

// Runs `fn` with every loop it starts on a pool of its own with `n_threads` threads
// (0 counts as 1, more than kMaxPoolThreads as kMaxPoolThreads); used to show that results do
// not depend on the thread count.
template <typename F>
decltype(auto) with_pool_threads(std::size_t n_threads, F&& fn) {
  tbb::task_arena arena(static_cast<int>(std::clamp<std::size_t>(n_threads, 1, kMaxPoolThreads)));
  return arena.execute([&]() -> decltype(auto) {
    const internal::ArenaScope scope;
    return std::forward<F>(fn)();
  });
}

}  // namespace lumera
