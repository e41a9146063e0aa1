// Interpolation and batch evaluation: one thread and the whole pool.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/pool.h"

namespace {

using lumera::math::BFieldElement;
using BPoly = lumera::math::Polynomial<BFieldElement>;

// Times evaluation of a polynomial at many points and interpolation from values, on lists drawn
// from fixed seeds. The first argument of a benchmark is the base-2 logarithm of the number of
// points. The two parallel benchmarks take a second one, which on_threads reads to choose the
// pool; they report wall time, since work done by pool threads would not show in the calling
// thread's CPU time.
std::vector<BFieldElement> random_list(std::size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<BFieldElement> out(n);
  for (BFieldElement& e : out) e = lumera::math::sample_bfield_element(rng);
  return out;
}

// Runs `fn` on a pool of one thread (range(1) = 1) or on the whole process-wide pool.
template <typename Fn>
void on_threads(const benchmark::State& state, Fn&& fn) {
  if (state.range(1) == 1) {
    // Any value other than 1, such as the 0 registered below, takes the other branch: a 4 would
    // not limit the pool to four threads.
    lumera::with_pool_threads(1, fn);
  } else {
    fn();
  }
}

void BM_BatchEvaluate(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const BPoly p(random_list(n, 1));
  const std::vector<BFieldElement> domain = random_list(n, 2);
  for (auto _ : state) {
    on_threads(state, [&] {
      std::vector<BFieldElement> values = p.par_batch_evaluate(domain);
      benchmark::DoNotOptimize(values.data());
    });
  }
}
BENCHMARK(BM_BatchEvaluate)
    ->ArgNames({"log2_n", "threads"})
    ->Args({14, 1})
    ->Args({14, 0})
    ->Args({17, 1})
    ->Args({17, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A polynomial of degree 4n at n points: reduced modulo the domain's zerofier first.
void BM_BatchEvaluateHighDegree(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  // One coefficient more than the degree: for an argument of 10 this is 4097 coefficients,
  // evaluated at 1024 points.
  const BPoly p(random_list(4 * n + 1, 8));
  const std::vector<BFieldElement> domain = random_list(n, 9);
  for (auto _ : state) {
    std::vector<BFieldElement> values = p.batch_evaluate(domain);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_BatchEvaluateHighDegree)->Arg(10)->Arg(14)->Unit(benchmark::kMillisecond);

void BM_ParInterpolate(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const std::vector<BFieldElement> domain = random_list(n, 3);
  // The seed differs from the domain's. With the same seed each value would equal its point, and
  // the interpolant would be just x.
  const std::vector<BFieldElement> values = random_list(n, 4);
  for (auto _ : state) {
    on_threads(state, [&] {
      BPoly p = BPoly::par_interpolate(domain, values);
      benchmark::DoNotOptimize(p.coefficients().data());
    });
  }
}
BENCHMARK(BM_ParInterpolate)
    ->ArgNames({"log2_n", "threads"})
    ->Args({14, 1})
    ->Args({14, 0})
    ->Args({17, 1})
    ->Args({17, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FastCosetInterpolate(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const std::vector<BFieldElement> values = random_list(n, 5);
  for (auto _ : state) {
    // No list of points is passed: the offset 7 and the number of values determine the coset.
    BPoly p = BPoly::fast_coset_interpolate(BFieldElement(7), values);
    benchmark::DoNotOptimize(p.coefficients().data());
  }
}
BENCHMARK(BM_FastCosetInterpolate)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// Interpolation modulo the zerofier of 64 points, in each regime.
void BM_FastModularCosetInterpolate(benchmark::State& state) {
  const std::size_t n = std::size_t{1} << state.range(0);
  const std::vector<BFieldElement> values = random_list(n, 6);
  // Built once, outside the loop. The zerofier of 64 points has degree 64, so the remainder has at
  // most 64 coefficients however large n is.
  const BPoly modulus = BPoly::zerofier(random_list(64, 7));
  for (auto _ : state) {
    BPoly p = BPoly::fast_modular_coset_interpolate(values, BFieldElement(7), modulus);
    benchmark::DoNotOptimize(p.coefficients().data());
  }
}
BENCHMARK(BM_FastModularCosetInterpolate)
    ->Arg(7)
    ->Arg(12)
    ->Arg(17)
    ->Arg(18)
    ->Unit(benchmark::kMillisecond);

}  // namespace
