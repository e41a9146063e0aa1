// Base- and extension-field kernels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// Times single multiplications and inversions in the two fields, and the inversion of a whole
// list. The single-element loops feed each result back as the next operand, so an operation cannot
// start before the last one has finished. The batch inversion instead reads the same unchanged
// list in each iteration and counts its elements as items.
void BM_BFieldMul(benchmark::State& state) {
  std::mt19937_64 rng(1);
  BFieldElement a = lumera::math::sample_bfield_element(rng);
  const BFieldElement b = lumera::math::sample_bfield_element(rng);
  for (auto _ : state) {
    a = a * b;  // a dependent chain measures latency
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BFieldMul);

void BM_BFieldInverse(benchmark::State& state) {
  std::mt19937_64 rng(2);
  BFieldElement a = lumera::math::sample_bfield_element(rng);
  for (auto _ : state) {
    // Inverting twice gives the first value back, so the loop alternates between two operands.
    a = a.inverse();
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BFieldInverse);

void BM_BFieldBatchInversion(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<BFieldElement> xs(static_cast<size_t>(state.range(0)));
  for (auto& x : xs) x = lumera::math::sample_bfield_element(rng) + BFieldElement::one();
  for (auto _ : state) {
    // The result is made anew in each iteration, so its construction is part of the time.
    auto inv = lumera::math::batch_inversion(xs);
    benchmark::DoNotOptimize(inv.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BFieldBatchInversion)->Arg(1 << 16);

void BM_XFieldMul(benchmark::State& state) {
  std::mt19937_64 rng(4);
  XFieldElement a = lumera::math::sample_xfield_element(rng);
  const XFieldElement b = lumera::math::sample_xfield_element(rng);
  for (auto _ : state) {
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_XFieldMul);

}  // namespace
