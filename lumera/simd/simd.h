// The instruction-set level the kernels run at: the best the processor has, lowered by the
// environment variable VELTOR_SIMD, decided once per process. Every kernel with vector
// variants takes its level from level(). Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumera::simd {

inline constexpr const char* kSimdVariable = "VELTOR_SIMD";

// Ordered: a processor that runs a level runs every level below it.
enum class Level : uint8_t {
  kPortable = 0,  // plain C++, any processor
  kAvx2 = 1,      // x86-64 with AVX2 and BMI2
  kAvx512 = 2,    // x86-64 with AVX-512 F, DQ, VL, BW, IFMA and VBMI, and AVX2 and BMI2
};

// The level's name as VELTOR_SIMD spells it: "portable", "avx2" or "avx512".
[[nodiscard]] std::string_view name(Level level);

// The level a setting names ("portable", "avx2" or "avx512", exactly); nullopt for anything
// else, no setting included.
[[nodiscard]] std::optional<Level> parse(const char* text);

// The best level this processor and its operating system run; kPortable off x86-64.
[[nodiscard]] Level cpu_level();

// The levels this processor runs, lowest first: kPortable up to cpu_level().
[[nodiscard]] std::span<const Level> cpu_levels();

// The level the kernels run: cpu_level(), lowered to the level VELTOR_SIMD names if that is
// lower. A setting above cpu_level() or naming no level is ignored. Read once, at first use.
[[nodiscard]] Level level();

// Whether kernels of `wanted` run now: level() >= wanted.
[[nodiscard]] inline bool runs(Level wanted) { return level() >= wanted; }

// For tests and benchmarks: level() is `forced` while the object lives, on every thread (the
// pool's included), then what it was before. Scopes nest; they must not overlap otherwise,
// and no kernel may run on another thread while one begins or ends.
// REQUIRES: forced <= cpu_level(), else throws Panic "SIMD level above what the CPU runs".
class ScopedLevel {
 public:
  explicit ScopedLevel(Level forced);
  ~ScopedLevel();
  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;

 private:
  Level previous_;
};

}  // namespace lumera::simd
