/*
 * Settles which instruction-set level the kernels use by probing the processor and letting the
 * environment setting lower the result, but not raise it. The outcome sits in one process-wide
 * atomic byte: the first call of level() fills it, and later calls load it. ScopedLevel overwrites
 * the same byte and puts the earlier value back, so a forced level reaches other threads too.
 */
#include "lumera/simd/simd.h"

#include <array>
#include <atomic>
#include <cstdlib>

#include "lumera/panic.h"

namespace lumera::simd {
namespace {

// Must differ from every Level value, because it shares the byte that holds the level.
constexpr uint8_t kUndecided = 0xFF;

// The level in force; kUndecided until the first call of level().
std::atomic<uint8_t> g_level{kUndecided};

Level detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The compiler's run-time checks include the operating system's saving of the vector state.
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  if (!avx2) return Level::kPortable;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512ifma") && __builtin_cpu_supports("avx512vbmi");
  return avx512 ? Level::kAvx512 : Level::kAvx2;
#else
  return Level::kPortable;
#endif
}

Level decide() {
  const Level cpu = cpu_level();
  const std::optional<Level> wanted = parse(std::getenv(kSimdVariable));
  // The comparison is strict and one-sided: with an AVX2 processor, a setting of avx512 leaves
  // kAvx2, while portable gives kPortable.
  return wanted && *wanted < cpu ? *wanted : cpu;
}

}  // namespace

std::string_view name(Level level) {
  switch (level) {
    case Level::kPortable: return "portable";
    case Level::kAvx2: return "avx2";
    case Level::kAvx512: return "avx512";
  }
  return "portable";
}

std::optional<Level> parse(const char* text) {
  if (text == nullptr) return std::nullopt;
  for (const Level level : {Level::kPortable, Level::kAvx2, Level::kAvx512}) {
    if (name(level) == text) return level;
  }
  return std::nullopt;
}

Level cpu_level() {
  static const Level kCpu = detect();
  return kCpu;
}

std::span<const Level> cpu_levels() {
  static constexpr std::array<Level, 3> kAll = {Level::kPortable, Level::kAvx2, Level::kAvx512};
  // Level values double as positions in kAll, so a cpu_level() of kAvx2 (1) yields the first 2
  // entries. A new level must keep the values gapless and in order.
  return std::span<const Level>(kAll).first(static_cast<std::size_t>(cpu_level()) + 1);
}

Level level() {
  uint8_t current = g_level.load(std::memory_order_relaxed);
  if (current == kUndecided) {
    // Every thread that gets here decides the same.
    current = static_cast<uint8_t>(decide());
    uint8_t expected = kUndecided;
    // A failed exchange puts the value already stored into expected, and that value wins over this
    // thread's own.
    if (!g_level.compare_exchange_strong(expected, current, std::memory_order_relaxed)) {
      current = expected;
    }
  }
  return static_cast<Level>(current);
}

// Calling level() first settles g_level, so previous_ is never kUndecided.
ScopedLevel::ScopedLevel(Level forced) : previous_(level()) {
  // The check precedes the store, and a constructor that throws runs no destructor, so a refused
  // level changes nothing.
  LUMERA_CHECK(forced <= cpu_level(), "SIMD level above what the CPU runs");
  g_level.store(static_cast<uint8_t>(forced), std::memory_order_relaxed);
}

ScopedLevel::~ScopedLevel() {
  g_level.store(static_cast<uint8_t>(previous_), std::memory_order_relaxed);
}

}  // namespace lumera::simd
