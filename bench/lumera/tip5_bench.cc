// Tip5: the permutation alone, the Merkle-node hash and the variable-length hash, one state at
// a time and many independent states at once.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/lumera/levels.h"
#include "lumera/simd/simd.h"
#include "lumera/tip5/tip5.h"

namespace {

using lumera::math::BFieldElement;
using lumera::simd::Level;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;

Tip5 random_sponge(uint64_t seed) {
  std::mt19937_64 rng(seed);
  Tip5 t;
  for (auto& x : t.state) x = lumera::math::sample_bfield_element(rng);
  return t;
}

void BM_Tip5Permutation(benchmark::State& state) {
  Tip5 t = random_sponge(1);
  for (auto _ : state) {
    t.permutation();  // each permutation depends on the last: latency, as in a sponge
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_Tip5Permutation);

void BM_Tip5HashPair(benchmark::State& state) {
  const Tip5 t = random_sponge(3);
  Digest left, right;
  std::copy_n(t.state.begin(), 5, left.values.begin());
  std::copy_n(t.state.begin() + 5, 5, right.values.begin());
  for (auto _ : state) {
    left = Tip5::hash_pair(left, right);
    benchmark::DoNotOptimize(left);
  }
}
BENCHMARK(BM_Tip5HashPair);

void BM_Tip5HashVarlen(benchmark::State& state) {
  std::mt19937_64 rng(4);
  std::vector<BFieldElement> input(static_cast<std::size_t>(state.range(0)));
  for (auto& x : input) x = lumera::math::sample_bfield_element(rng);
  for (auto _ : state) {
    Digest d = Tip5::hash_varlen(input);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tip5HashVarlen)->Arg(1000);

// The amortised time a permutation, for `permutations` permutations an iteration.
void count_permutations(benchmark::State& state, std::size_t permutations) {
  const auto perms = static_cast<double>(state.iterations()) * static_cast<double>(permutations);
  state.counters["time_per_permutation"] =
      benchmark::Counter(perms, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Many independent states permuted in one call.
void permute_many(benchmark::State& state, std::size_t count) {
  std::vector<Tip5> sponges(count);
  for (std::size_t i = 0; i < sponges.size(); ++i) sponges[i] = random_sponge(10 + i);
  for (auto _ : state) {
    Tip5::permutation_many(sponges);
    benchmark::DoNotOptimize(sponges.data());
    benchmark::ClobberMemory();
  }
  count_permutations(state, sponges.size());
}

// The row digests of a row-major table of `rows` rows of 379 elements (the main table's
// width): 38 permutations a row.
void hash_varlen_rows(benchmark::State& state, std::size_t rows) {
  const std::size_t width = 379;
  std::mt19937_64 rng(5);
  std::vector<BFieldElement> table(rows * width);
  for (auto& x : table) x = lumera::math::sample_bfield_element(rng);
  std::vector<Digest> digests(rows);
  for (auto _ : state) {
    Tip5::hash_varlen_rows(table, width, width, digests);
    benchmark::DoNotOptimize(digests.data());
    benchmark::ClobberMemory();
  }
  count_permutations(state, rows * (width / Tip5::kRate + 1));
}

void BM_Tip5PermutationMany(benchmark::State& state) {
  permute_many(state, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_Tip5PermutationMany)->Arg(8)->Arg(1024);

// 2^n rows: 2^12 rows stay in the cache, 2^16 rows (200 MB) come from memory.
void BM_Tip5HashVarlenRows(benchmark::State& state) {
  hash_varlen_rows(state, std::size_t{1} << state.range(0));
}
BENCHMARK(BM_Tip5HashVarlenRows)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- Each kernel at each level ----

void BM_Tip5PermutationAt(benchmark::State& state, Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scope(level);
  Tip5 t = random_sponge(1);
  for (auto _ : state) {
    t.permutation();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK_LEVELS(BM_Tip5PermutationAt);

void BM_Tip5PermutationManyAt(benchmark::State& state, Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scope(level);
  permute_many(state, 1024);
}
BENCHMARK_LEVELS(BM_Tip5PermutationManyAt);

// 1024 Merkle-node hashes in one call.
void BM_Tip5HashPairsAt(benchmark::State& state, Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scope(level);
  std::mt19937_64 rng(6);
  std::vector<Digest> children(2048), parents(1024);
  for (Digest& d : children) {
    for (auto& x : d.values) x = lumera::math::sample_bfield_element(rng);
  }
  for (auto _ : state) {
    Tip5::hash_pairs(children, parents);
    benchmark::DoNotOptimize(parents.data());
    benchmark::ClobberMemory();
  }
  count_permutations(state, parents.size());
}
BENCHMARK_LEVELS(BM_Tip5HashPairsAt);

// As BM_Tip5HashVarlenRows/12.
void BM_Tip5HashVarlenRowsAt(benchmark::State& state, Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scope(level);
  hash_varlen_rows(state, 4096);
}
BENCHMARK_LEVELS(BM_Tip5HashVarlenRowsAt, ->Unit(benchmark::kMillisecond));

}  // namespace
