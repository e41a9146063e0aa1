// What the prover reads of a committed main table, on the pool: the out-of-domain row at one
// point, the weighted sum of all columns, and the rows at 80 FRI indices recomputed from the
// columns (the path of uncached proofs). Main tables of random columns, 98 trace randomizers,
// FRI domains of 8 times the trace height at offset 7.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "orvik_vm/table/master_table/table_evaluation.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
namespace mt = orvik_vm::table::master_table;

mt::MasterMainTable random_main_table(std::size_t height) {
  std::mt19937_64 rng(1);
  mt::MasterMainTable table;
  table.matrix = orvik_vm::matrix_helper::Matrix<BFieldElement>::par_zeros(
      height, mt::MasterMainTable::kNumColumns, orvik_vm::matrix_helper::Order::kColumnMajor);
  for (BFieldElement& e : table.matrix.storage()) e = lumera::math::sample_bfield_element(rng);
  table.randomizer_count = 98;
  const BFieldElement seven(7);
  table.domains = {*ArithmeticDomain::from_length(height),
                   *ArithmeticDomain::from_length(2 * height),
                   ArithmeticDomain::from_length(4 * height)->at_offset(seven),
                   ArithmeticDomain::from_length(8 * height)->at_offset(seven)};
  for (uint8_t& byte : table.randomizer_seed) byte = static_cast<uint8_t>(rng());
  return table;
}

XFieldElement random_point(std::mt19937_64& rng) {
  return lumera::math::sample_xfield_element(rng);
}

void BM_OutOfDomainRow(benchmark::State& state) {
  const mt::MasterMainTable table = random_main_table(static_cast<std::size_t>(state.range(0)));
  std::mt19937_64 rng(2);
  const XFieldElement z = random_point(rng);
  for (auto _ : state) benchmark::DoNotOptimize(mt::out_of_domain_row(table, z));
}

void BM_WeightedSumOfColumns(benchmark::State& state) {
  const mt::MasterMainTable table = random_main_table(static_cast<std::size_t>(state.range(0)));
  std::mt19937_64 rng(3);
  std::vector<XFieldElement> weights(mt::MasterMainTable::kNumColumns);
  for (XFieldElement& w : weights) w = random_point(rng);
  for (auto _ : state) benchmark::DoNotOptimize(mt::weighted_sum_of_columns(table, weights));
}

void BM_RevealRowsRecomputed(benchmark::State& state) {
  const mt::MasterMainTable table = random_main_table(static_cast<std::size_t>(state.range(0)));
  std::mt19937_64 rng(4);
  std::vector<std::size_t> indices(80);
  for (std::size_t& i : indices) i = rng() % table.domains.fri.length;
  for (auto _ : state) benchmark::DoNotOptimize(mt::reveal_rows(table, indices));
}

BENCHMARK(BM_OutOfDomainRow)->Arg(1 << 10)->Arg(1 << 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeightedSumOfColumns)->Arg(1 << 10)->Arg(1 << 13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevealRowsRecomputed)->Arg(1 << 10)->Arg(1 << 13)->Unit(benchmark::kMillisecond);

}  // namespace
