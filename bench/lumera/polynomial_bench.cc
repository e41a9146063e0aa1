// Polynomial products on one thread, on both sides of the schoolbook/NTT switch.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/polynomial.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;

// Times the product of two polynomials with equally many random coefficients, in either field. The
// factors come from different seeds, so the product is not a plain squaring. One untimed product
// runs first, and the loop then repeats it on unchanged factors.
template <typename F>
Polynomial<F> random_poly(std::size_t n_coefficients, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<F> c(n_coefficients);
  for (F& e : c) {
    if constexpr (std::is_same_v<F, BFieldElement>) {
      e = lumera::math::sample_bfield_element(rng);
    } else {
      e = lumera::math::sample_xfield_element(rng);
    }
  }
  return Polynomial<F>(std::move(c));
}

template <typename F>
void BM_Multiply(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const Polynomial<F> a = random_poly<F>(n, 1), b = random_poly<F>(n, 2);
  (void)a.multiply(b);  // fills the NTT caches
  for (auto _ : state) {
    // Two factors of n coefficients give 2n - 1: for n = 1024 the result has 2047. It is built and
    // freed inside the loop, so that cost is timed as well.
    Polynomial<F> c = a.multiply(b);
    benchmark::DoNotOptimize(c.coefficients().data());
  }
}
BENCHMARK(BM_Multiply<BFieldElement>)
    ->Name("MultiplyBField")
    ->Arg(128)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Multiply<XFieldElement>)
    ->Name("MultiplyXField")
    ->Arg(128)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
