// Forward and inverse NTTs and the scaling of cosets on one thread, both fields.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/lumera/levels.h"
#include "lumera/math/ntt.h"
#include "lumera/simd/simd.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// Times the transforms and the coset scaling on random lists of either field. BM_Ntt picks its
// direction at compile time and sets no level, while the templates ending in At take a level at
// run time, check it with cpu_runs and then hold a ScopedLevel until they return. The transforms
// work in place, so each iteration transforms the output of the last; the scaling reads one list
// and writes another.
template <typename F>
std::vector<F> random_list(std::size_t n) {
  // The length is also the seed, so two lists of the same field and length hold the same elements.
  std::mt19937_64 rng(n);
  std::vector<F> out(n);
  for (F& e : out) {
    if constexpr (std::is_same_v<F, BFieldElement>) {
      e = lumera::math::sample_bfield_element(rng);
    } else {
      e = lumera::math::sample_xfield_element(rng);
    }
  }
  return out;
}

template <typename F, bool kInverse>
void BM_Ntt(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  std::vector<F> x = random_list<F>(n);
  // The first call fills the caches; it is not measured.
  if constexpr (kInverse) {
    lumera::math::intt(std::span(x));
  } else {
    lumera::math::ntt(std::span(x));
  }
  for (auto _ : state) {
    if constexpr (kInverse) {
      lumera::math::intt(std::span(x));
    } else {
      lumera::math::ntt(std::span(x));
    }
    benchmark::DoNotOptimize(x.data());
    // Makes the compiler treat the elements behind the escaped pointer as read, so that it cannot
    // drop or postpone the writes of this iteration.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK(BM_Ntt<BFieldElement, false>)
    ->Name("NttBField")
    ->Arg(16)
    ->Arg(20)
    ->Arg(22)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ntt<BFieldElement, true>)
    ->Name("InttBField")
    ->Arg(16)
    ->Arg(20)
    ->Arg(22)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ntt<XFieldElement, false>)
    ->Name("NttXField")
    ->Arg(16)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ntt<XFieldElement, true>)
    ->Name("InttXField")
    ->Arg(16)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond);

// NttBField/20, NttBField/16 and NttXField/16 at each level.
template <typename F, int kLog2Size>
void BM_NttAt(benchmark::State& state, lumera::simd::Level level) {
  // cpu_runs has already marked the benchmark as skipped. Returning here keeps the level from
  // being set, and its kernels from being run, on a CPU without it.
  if (!lumera::bench::cpu_runs(state, level)) return;
  // Named so that it lives to the end of the function; an unnamed temporary would be destroyed at
  // the semicolon, before the loop.
  const lumera::simd::ScopedLevel scope(level);
  const std::size_t n = std::size_t{1} << kLog2Size;
  std::vector<F> x = random_list<F>(n);
  // Comes after the scope is set, so that the untimed call runs at the level being measured.
  lumera::math::ntt(std::span(x));
  for (auto _ : state) {
    lumera::math::ntt(std::span(x));
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
// A plain function for the macro: the comma in BM_NttAt<BFieldElement, 20> would end the macro's
// first argument.
void BM_NttBField20At(benchmark::State& state, lumera::simd::Level level) {
  BM_NttAt<BFieldElement, 20>(state, level);
}
void BM_NttBField16At(benchmark::State& state, lumera::simd::Level level) {
  BM_NttAt<BFieldElement, 16>(state, level);
}
void BM_NttXField16At(benchmark::State& state, lumera::simd::Level level) {
  BM_NttAt<XFieldElement, 16>(state, level);
}
BENCHMARK_LEVELS(BM_NttBField20At, ->Unit(benchmark::kMillisecond));
BENCHMARK_LEVELS(BM_NttBField16At, ->Unit(benchmark::kMicrosecond));
BENCHMARK_LEVELS(BM_NttXField16At, ->Unit(benchmark::kMillisecond));

// A coset's scaling of 2^16 coefficients into another list at each level, both fields.
template <typename F>
void BM_ScaleByPowersAt(benchmark::State& state, lumera::simd::Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scope(level);
  const std::size_t n = std::size_t{1} << 16;
  const std::vector<F> x = random_list<F>(n);
  std::vector<F> y(n);
  const BFieldElement offset(7);
  for (auto _ : state) {
    // Unlike the transforms, this leaves its input unchanged, so every iteration does the same
    // work.
    lumera::math::scale_by_powers(std::span<const F>(x), offset, std::span(y));
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
void BM_ScaleByPowersBField16At(benchmark::State& state, lumera::simd::Level level) {
  BM_ScaleByPowersAt<BFieldElement>(state, level);
}
void BM_ScaleByPowersXField16At(benchmark::State& state, lumera::simd::Level level) {
  BM_ScaleByPowersAt<XFieldElement>(state, level);
}
BENCHMARK_LEVELS(BM_ScaleByPowersBField16At, ->Unit(benchmark::kMicrosecond));
BENCHMARK_LEVELS(BM_ScaleByPowersXField16At, ->Unit(benchmark::kMicrosecond));

}  // namespace
