// Forward and inverse NTTs on one thread, both fields.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/ntt.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

template <typename F>
std::vector<F> random_list(std::size_t n) {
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

}  // namespace
