// The prover's kernels between the quotient and FRI, over FRI-domain sizes 2^14 to 2^20 on the
// pool: the DEEP codeword (one extension-field inversion per point), the weighted sum of the
// three DEEP codewords, and the leaf digests of the quotient segment table in both layouts.
// Reported as points (rows) per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/stark/linear_combination.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
using orvik_vm::matrix_helper::Matrix;
using orvik_vm::matrix_helper::Order;

// The generator is seeded from the argument alone, so the same seed and length give the same
// values on every run. Each call in the benchmarks below passes its own seed, which keeps the
// inputs distinct.
std::vector<XFieldElement> random_values(std::size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<XFieldElement> values(n);
  for (XFieldElement& v : values) v = lumera::math::sample_xfield_element(rng);
  return values;
}

// The length must be one that from_length accepts, because its result is used at once;
// BM_DeepCodeword passes powers of two.
ArithmeticDomain fri_domain(int64_t length) {
  return ArithmeticDomain::from_length(static_cast<uint64_t>(length))->at_offset(BFieldElement(7));
}

void BM_DeepCodeword(benchmark::State& state) {
  const ArithmeticDomain domain = fri_domain(state.range(0));
  const std::vector<XFieldElement> codeword = random_values(domain.length, 1);
  // One draw supplies both scalars: element 0 is the point and element 1 the value. That value is
  // drawn independently of the codeword, so the output serves for timing and not as a meaningful
  // quotient.
  const std::vector<XFieldElement> point_and_value = random_values(2, 2);
  for (auto _ : state) {
    auto deep = orvik_vm::stark::Prover::deep_codeword(codeword, domain, point_and_value[0],
                                                       point_and_value[1]);
    benchmark::DoNotOptimize(deep.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepCodeword)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_SumWeightedDeepCodewords(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::vector<XFieldElement>> codewords = {
      random_values(n, 3), random_values(n, 4), random_values(n, 5)};
  // There is one weight for each of the three codewords, so the two counts have to change
  // together.
  const std::vector<XFieldElement> weights = random_values(3, 6);
  for (auto _ : state) {
    auto sum = orvik_vm::stark::sum_weighted_deep_codewords(codewords, weights, n);
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SumWeightedDeepCodewords)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_HashQuotientSegmentRows(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const Order order = state.range(1) == 0 ? Order::kRowMajor : Order::kColumnMajor;
  auto table = Matrix<XFieldElement>::par_zeros(rows, 4, order);
  const std::vector<XFieldElement> values = random_values(4 * rows, 7);
  for (std::size_t r = 0; r < rows; ++r) {
    // Cell (2, 1) takes values[9] in either layout. Writing through the index operator instead of
    // the raw storage gives both layouts the same logical table, so their timings can be compared.
    for (std::size_t c = 0; c < 4; ++c) table(r, c) = values[4 * r + c];
  }
  for (auto _ : state) {
    // The buffer holds one digest per row and is made anew in each iteration, so its allocation
    // and initialisation count in the measured time.
    std::vector<orvik_vm::stark::quotient::Digest> digests(rows);
    orvik_vm::stark::quotient::write_quotient_segment_row_digests(table.view(), digests);
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(order == Order::kRowMajor ? "row-major" : "column-major");
}
BENCHMARK(BM_HashQuotientSegmentRows)
    ->ArgsProduct({{1 << 14, 1 << 17, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
