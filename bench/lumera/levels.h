// Benchmarks of one kernel at each SIMD level: BENCHMARK_LEVELS(BM_X) registers BM_X/portable,
// BM_X/avx2 and BM_X/avx512, each called with its level; those the CPU does not run are
// skipped. The benchmarks without a level run at VELTOR_SIMD's.
#pragma once

#include <benchmark/benchmark.h>

#include "lumera/simd/simd.h"

namespace lumera::bench {

// Whether the CPU runs `level`; otherwise marks the benchmark skipped.
inline bool cpu_runs(benchmark::State& state, simd::Level level) {
  if (level <= simd::cpu_level()) return true;
  state.SkipWithError("the CPU does not run this level");
  return false;
}

}  // namespace lumera::bench

#define BENCHMARK_LEVELS(name, ...)                                                \
  BENCHMARK_CAPTURE(name, portable, ::lumera::simd::Level::kPortable) __VA_ARGS__; \
  BENCHMARK_CAPTURE(name, avx2, ::lumera::simd::Level::kAvx2) __VA_ARGS__;         \
  BENCHMARK_CAPTURE(name, avx512, ::lumera::simd::Level::kAvx512) __VA_ARGS__
