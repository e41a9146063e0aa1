// The RAM table's Bezout coefficients for 2^10 to 2^16 distinct addresses (product tree, batch
// evaluation, interpolation and coset division on the pool), and the whole fill of as many
// accesses, two per address. Reported as addresses per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/table/ram/ram_table.h"

namespace {

using lumera::math::BFieldElement;
using orvik_vm::table::ram::RamTable;

std::vector<BFieldElement> random_addresses(std::size_t m) {
  std::mt19937_64 rng(113);
  std::vector<BFieldElement> addresses(m);
  for (BFieldElement& a : addresses) a = lumera::math::sample_bfield_element(rng);
  std::sort(addresses.begin(), addresses.end(),
            [](BFieldElement x, BFieldElement y) { return x.value() < y.value(); });
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

void BM_RamBezoutCoefficients(benchmark::State& state) {
  const std::vector<BFieldElement> addresses =
      random_addresses(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvik_vm::table::ram::bezout_coefficients(addresses));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
}
BENCHMARK(BM_RamBezoutCoefficients)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->UseRealTime();

void BM_RamFill(benchmark::State& state) {
  const std::vector<BFieldElement> addresses =
      random_addresses(static_cast<std::size_t>(state.range(0)));
  orvik_vm::aet::AlgebraicExecutionTrace trace{orvik_isa::program::Program()};
  uint64_t clock = 0;
  for (const BFieldElement a : addresses) {  // a write and a later read of every address
    const std::array<BFieldElement, 7> write = {
        BFieldElement(clock), BFieldElement(0), a, BFieldElement(clock), {}, {}, {}};
    trace.ram_trace.append_row(write);
    std::array<BFieldElement, 7> read = write;
    read[0] = BFieldElement(clock + 1000);
    read[1] = BFieldElement(1);
    trace.ram_trace.append_row(read);
    ++clock;
  }
  auto main = orvik_vm::matrix_helper::Matrix<BFieldElement>::par_zeros(
      trace.ram_trace.n_rows(), 7, orvik_vm::matrix_helper::Order::kColumnMajor);
  for (auto _ : state) benchmark::DoNotOptimize(RamTable::fill(main.view(), trace));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(addresses.size()));
}
BENCHMARK(BM_RamFill)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->UseRealTime();

}  // namespace
