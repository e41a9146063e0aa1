// The quotient kernels: the combination of one row (all 596 constraints, weighted and scaled
// by the zerofier inverses) on the calling thread, at VELTOR_SIMD's level and at each level;
// the combined quotient of a domain on the pool, the segmentation of eight cosets' values, the
// coset walk of a main table, and the just-in-time quotient segments of master tables of
// random values with 98 trace randomizers (keeping the coefficients the memory budget allows).
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <random>
#include <span>
#include <vector>

#include "bench/lumera/levels.h"
#include "lumera/simd/simd.h"
#include "orvik_air/constraints/internal/weighted_lanes.h"

#include "orvik_vm/lde/coset_table.h"
#include "orvik_vm/stark/peak_memory.h"
#include "orvik_vm/stark/quotient/jit_segments.h"
#include "orvik_vm/stark/quotient/quotient.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
using orvik_vm::matrix_helper::Matrix;
using orvik_vm::table::master_table::MasterAuxTable;
using orvik_vm::table::master_table::MasterMainTable;
namespace quotient = orvik_vm::stark::quotient;
namespace matrix_helper = orvik_vm::matrix_helper;

ArithmeticDomain domain(uint64_t length, uint64_t offset) {
  return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(offset));
}

std::vector<XFieldElement> random_weights(std::mt19937_64& rng) {
  std::vector<XFieldElement> w(quotient::kNumQuotientWeights);
  for (XFieldElement& e : w) e = lumera::math::sample_xfield_element(rng);
  return w;
}

// Random column-major tables of `rows` rows.
struct RandomRows {
  RandomRows(std::size_t rows, std::mt19937_64& rng)
      : main(Matrix<BFieldElement>::par_zeros(rows, MasterMainTable::kNumColumns,
                                              matrix_helper::Order::kColumnMajor)),
        aux(matrix_helper::par_zeros(rows, MasterAuxTable::kNumColumns, true)) {
    for (BFieldElement& e : main.storage()) e = lumera::math::sample_bfield_element(rng);
    for (XFieldElement& e : aux.storage()) e = lumera::math::sample_xfield_element(rng);
  }
  Matrix<BFieldElement> main;
  Matrix<XFieldElement> aux;
};

// The combination of one row an iteration, at `level` (VELTOR_SIMD's for the benchmark without
// a level). Where the level has row lanes, which all_quotients_combined then takes, every n-th
// iteration combines a group of n rows side by side and the others take its values, so the time
// of an iteration is a group's divided by n; otherwise each iteration combines one row.
void combine_rows(benchmark::State& state, lumera::simd::Level level) {
  namespace lanes = orvik_air::constraints::internal;
  constexpr std::size_t kRows = 256;
  std::mt19937_64 rng(501);
  const RandomRows rows(kRows, rng);
  const auto challenges = orvik_vm::table::test_tables::random_challenges(502);
  const std::vector<XFieldElement> weights = random_weights(rng);
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(kRows);
  const auto zerofier_inverses = quotient::QuotientZerofierInverses::of(trace, domain(kRows, 7));
  const quotient::QuotientRowCombination combination(rows.main.view(), rows.aux.view(), challenges,
                                                     weights, zerofier_inverses, 1);
  if (!lanes::has_vector_lanes(level)) {
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(combination.combined_quotient_of_row(i));
      i = (i + 1) % kRows;
    }
  } else {
    const lanes::LaneEvaluators& evaluators = lanes::lane_evaluators(level);
    const std::size_t n = evaluators.lanes;
    std::array<XFieldElement, lanes::LaneEvaluators::kMaxLanes> group;
    std::size_t first = 0, lane = 0;
    for (auto _ : state) {
      if (lane == 0) {
        combination.combined_quotients_of_rows(first, evaluators, std::span(group).first(n));
        first = (first + n) % (kRows - n);  // groups at 0, n, ..., their next rows below kRows
      }
      benchmark::DoNotOptimize(group[lane]);
      lane = (lane + 1) % n;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_CombinedQuotientOfRow(benchmark::State& state) {
  combine_rows(state, lumera::simd::level());
}
BENCHMARK(BM_CombinedQuotientOfRow)->Unit(benchmark::kMicrosecond);

void BM_CombinedQuotientOfRowAt(benchmark::State& state, lumera::simd::Level level) {
  if (!lumera::bench::cpu_runs(state, level)) return;
  const lumera::simd::ScopedLevel scoped(level);
  combine_rows(state, level);
}
BENCHMARK_LEVELS(BM_CombinedQuotientOfRowAt, ->Unit(benchmark::kMicrosecond));

void BM_AllQuotientsCombined(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(503);
  const RandomRows rows(length, rng);
  const auto challenges = orvik_vm::table::test_tables::random_challenges(504);
  const std::vector<XFieldElement> weights = random_weights(rng);
  const ArithmeticDomain trace = *ArithmeticDomain::from_length(length / 8);
  const ArithmeticDomain on = domain(length, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quotient::all_quotients_combined(rows.main.view(), rows.aux.view(),
                                                              trace, on, challenges, weights)
                                 .data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_AllQuotientsCombined)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

void BM_Segmentify(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(505);
  Matrix<XFieldElement> cosets = matrix_helper::par_zeros(rows, quotient::kNumCosets, true);
  for (XFieldElement& e : cosets.storage()) e = lumera::math::sample_xfield_element(rng);
  const BFieldElement root = *lumera::math::primitive_root_of_unity(rows * quotient::kNumCosets);
  const ArithmeticDomain fri = domain(rows * quotient::kNumCosets, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quotient::segmentify(std::as_const(cosets).view(), root, fri));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows * quotient::kNumCosets));
}
BENCHMARK(BM_Segmentify)->Arg(1 << 12)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

// The coset walk alone: the 379 main columns of 2^16 random rows with randomizers of 98
// coefficients entered on the eight cosets of the quotient domain, then restored; every column
// in place (0) or every column's coefficients kept beside the table (379).
void BM_MainCosetWalk(benchmark::State& state) {
  constexpr std::size_t kRows = std::size_t{1} << 16;
  std::mt19937_64 rng(508);
  RandomRows rows(kRows, rng);
  std::vector<Polynomial<BFieldElement>> randomizers;
  for (std::size_t c = 0; c < MasterMainTable::kNumColumns; ++c) {
    std::vector<BFieldElement> coefficients(98);
    for (BFieldElement& e : coefficients) e = lumera::math::sample_bfield_element(rng);
    randomizers.push_back(Polynomial<BFieldElement>(std::move(coefficients)));
  }
  const BFieldElement root = *lumera::math::primitive_root_of_unity(kRows * quotient::kNumCosets);
  for (auto _ : state) {
    orvik_vm::lde::CosetTable<BFieldElement> cosets(rows.main.view(), randomizers,
                                                    static_cast<std::size_t>(state.range(0)));
    for (std::size_t k = 0; k < quotient::kNumCosets; ++k) {
      cosets.enter(BFieldElement(7) * root.mod_pow_u64(k));
      benchmark::DoNotOptimize(cosets.values().data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * quotient::kNumCosets));
}
BENCHMARK(BM_MainCosetWalk)->Arg(0)->Arg(379)->Unit(benchmark::kMillisecond);

// Master tables of `height` rows of random values and 98 trace randomizers.
void BM_JitQuotientSegments(benchmark::State& state) {
  const auto height = static_cast<uint64_t>(state.range(0));
  constexpr uint64_t kRandomizers = 98;
  std::mt19937_64 rng(506);
  RandomRows rows(height, rng);
  MasterMainTable main;
  MasterAuxTable aux;
  main.matrix = std::move(rows.main);
  aux.matrix = std::move(rows.aux);
  main.randomizer_count = aux.randomizer_count = kRandomizers;
  const uint64_t randomized = std::bit_ceil(height + kRandomizers);
  main.domains = aux.domains = {*ArithmeticDomain::from_length(height),
                                *ArithmeticDomain::from_length(randomized),
                                domain(4 * randomized, 7), domain(4 * randomized, 7)};
  main.randomizer_seed[0] = 1;
  aux.randomizer_seed[0] = 2;
  const auto challenges = orvik_vm::table::test_tables::random_challenges(507);
  const std::vector<XFieldElement> weights = random_weights(rng);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quotient::compute_quotient_segments_with_jit_lde(
        main, aux, challenges, weights,
        orvik_vm::stark::kept_coefficient_columns(height, randomized, 4 * randomized)));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * height));
}
BENCHMARK(BM_JitQuotientSegments)->Arg(1 << 8)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

}  // namespace
