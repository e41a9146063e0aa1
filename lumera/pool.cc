/*
 * Creates the shared arena on first use and tracks, per thread, how deeply the caller is nested in
 * arenas. That depth decides whether pool_threads reports the current arena or the shared one.
 */
#include "lumera/pool.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace lumera {

std::size_t parse_thread_count(const char* text) {
  if (text == nullptr) return 0;
  std::size_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, value);
  // The whole text must be digits: "8x", "-1" and an empty text give 0. An overflowing number is
  // still consumed to its end, so it reaches the cap below.
  if (ptr != end || ptr == text) return 0;
  if (ec == std::errc::result_out_of_range) return kMaxPoolThreads;
  if (ec != std::errc()) return 0;
  return std::min(value, kMaxPoolThreads);
}

tbb::task_arena& pool_arena() {
  // Never destroyed: loops may still run while static objects are torn down at exit.
  static tbb::task_arena* const arena = [] {
    std::size_t n = parse_thread_count(std::getenv("VELTOR_POOL_THREADS"));
    if (n == 0) {
      // hardware_concurrency may return 0 when the count is unknown.
      n = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxPoolThreads);
    }
    auto* a = new tbb::task_arena(static_cast<int>(n));
    a->initialize();
    return a;
  }();
  return *arena;
}

std::size_t pool_threads() {
  if (internal::inside_arena()) {
    return static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  }
  return static_cast<std::size_t>(pool_arena().max_concurrency());
}

namespace internal {
namespace {
// A counter, not a flag, because scopes nest.
thread_local int arena_depth = 0;
}  // namespace

bool inside_arena() { return arena_depth > 0; }
ArenaScope::ArenaScope() { ++arena_depth; }
ArenaScope::~ArenaScope() { --arena_depth; }
}  // namespace internal

}  // namespace lumera
