// Field-element codec over the shapes a proof stream carries: long lists of extension-field
// elements and of digests, and lists of variable-size items.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;

// Times encoding and decoding of two shapes of data: a flat list of extension-field elements and a
// list of equally long digest lists. The two builders seed their generators with fixed numbers and
// run before the timed loops, so that only the codec is measured. The decode benchmarks first
// encode such a list, and so rely on encode writing the form that decode reads.
std::vector<XFieldElement> xfes(std::size_t n) {
  std::mt19937_64 rng(7);
  std::vector<XFieldElement> out(n);
  for (auto& x : out) x = lumera::math::sample_xfield_element(rng);
  return out;
}

std::vector<std::vector<Digest>> paths(std::size_t n, std::size_t depth) {
  std::mt19937_64 rng(8);
  // Every inner list gets the same length: n = 1024 and depth = 20 make 20480 digests to fill.
  std::vector<std::vector<Digest>> out(n, std::vector<Digest>(depth));
  for (auto& path : out) {
    for (auto& d : path) {
      for (auto& v : d.values) v = lumera::math::sample_bfield_element(rng);
    }
  }
  return out;
}

void BM_EncodeXFieldList(benchmark::State& state) {
  const auto items = xfes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lumera::math::encode(items));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeXFieldList)->Arg(1 << 16);

void BM_DecodeXFieldList(benchmark::State& state) {
  // Encoded once before the loop, so that the time holds decoding alone.
  const auto encoded = lumera::math::encode(xfes(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumera::math::decode<std::vector<XFieldElement>>(encoded));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeXFieldList)->Arg(1 << 16);

void BM_EncodeAuthenticationPaths(benchmark::State& state) {
  const auto items = paths(static_cast<std::size_t>(state.range(0)), 20);
  for (auto _ : state) benchmark::DoNotOptimize(lumera::math::encode(items));
  // Counts outer lists, not digests: multiply the rate by 20 to get digests per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeAuthenticationPaths)->Arg(1 << 10);

void BM_DecodeAuthenticationPaths(benchmark::State& state) {
  const auto encoded = lumera::math::encode(paths(static_cast<std::size_t>(state.range(0)), 20));
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumera::math::decode<std::vector<std::vector<Digest>>>(encoded));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeAuthenticationPaths)->Arg(1 << 10);

}  // namespace
