// Merkle tree construction, and the Tip5 hash_pair that each inner node costs alone. The pool
// size comes from VELTOR_POOL_THREADS, so running this binary with 1 and with 8 threads measures
// the parallel speed-up; on one thread par_new should cost about one permutation of a batch
// (BM_Tip5PermutationMany) per inner node, as the nodes of a layer are hashed together.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"

namespace {

using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using lumera::util_types::merkle_tree::MerkleTree;

std::vector<Digest> random_leafs(std::size_t n) {
  std::mt19937_64 rng(7);
  std::vector<Digest> leafs(n);
  for (Digest& d : leafs) {
    for (auto& e : d.values) e = lumera::math::sample_bfield_element(rng);
  }
  return leafs;
}

void BM_MerkleTreeParNew(benchmark::State& state) {
  const std::vector<Digest> leafs = random_leafs(std::size_t{1} << state.range(0));
  // Untimed: the first build also starts the pool and gets the kernel's huge pages ready.
  benchmark::DoNotOptimize(MerkleTree::par_new(leafs)->root());
  for (auto _ : state) {
    auto tree = MerkleTree::par_new(leafs);
    benchmark::DoNotOptimize(tree->root());
  }
  const auto inner_nodes = static_cast<int64_t>(leafs.size() - 1);
  state.SetItemsProcessed(state.iterations() * inner_nodes);
  state.counters["pool_threads"] = static_cast<double>(lumera::pool_threads());
  state.counters["time_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations() * inner_nodes),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MerkleTreeParNew)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MerkleTreeSequentialNew(benchmark::State& state) {
  const std::vector<Digest> leafs = random_leafs(std::size_t{1} << state.range(0));
  benchmark::DoNotOptimize(MerkleTree::sequential_new(leafs)->root());
  for (auto _ : state) {
    auto tree = MerkleTree::sequential_new(leafs);
    benchmark::DoNotOptimize(tree->root());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(leafs.size() - 1));
}
BENCHMARK(BM_MerkleTreeSequentialNew)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// One inner node's work: a dependent chain of hash_pair calls.
void BM_MerkleNodeHashPair(benchmark::State& state) {
  const std::vector<Digest> leafs = random_leafs(2);
  Digest left = leafs[0];
  const Digest right = leafs[1];
  for (auto _ : state) {
    left = Tip5::hash_pair(left, right);
    benchmark::DoNotOptimize(left);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MerkleNodeHashPair);

}  // namespace
