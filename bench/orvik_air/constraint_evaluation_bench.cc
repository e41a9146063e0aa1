// The constraint evaluators per row, as the quotient computation calls them (strided rows of a
// column-major table of random values, results into a reused buffer), and the degree-lowering
// fills. Items are rows.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/table/master_table_layout.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_air::constraints::AuxRow;
using orvik_air::constraints::MainRow;
namespace table = orvik_air::table;

// Times the constraint evaluators on single rows and the fills of derived columns on whole tables,
// all with random values. Tables holds the inputs of the row benchmarks, and main_row and aux_row
// describe one of its rows by a pointer and a stride. The row loops write into a result buffer
// made beforehand. The fill benchmarks build larger tables of their own and write into them in
// place. The results are not compared with anything, so the values need not satisfy the
// constraints.
constexpr size_t kRows = 1024;

// Column c of row r is at [c * kRows + r] in both main and aux. The member initialisers set the
// sizes, so the constructor only has to fill the vectors.
struct Tables {
  std::vector<BFieldElement> main = std::vector<BFieldElement>(kRows * table::kNumMainColumns);
  std::vector<XFieldElement> aux = std::vector<XFieldElement>(kRows * table::kNumAuxColumns);
  std::vector<XFieldElement> challenges =
      std::vector<XFieldElement>(orvik_air::challenge_id::kNumChallenges);

  Tables() {
    // One generator fills the three vectors in turn, so their order matters: a change to the
    // number of main columns also changes the values in aux and challenges.
    std::mt19937_64 rng(1);
    for (auto& v : main) v = lumera::math::sample_bfield_element(rng);
    for (auto& v : aux) v = lumera::math::sample_xfield_element(rng);
    for (auto& v : challenges) v = lumera::math::sample_xfield_element(rng);
  }
  // Starts at row r of column 0 and steps by kRows to reach the next column: column 2 of row 3 is
  // element 2 * 1024 + 3 = 2051. r must be below kRows, and the view must not outlive this object.
  [[nodiscard]] MainRow<BFieldElement> main_row(size_t r) const {
    return {main.data() + r, table::kNumMainColumns, kRows};
  }
  [[nodiscard]] AuxRow aux_row(size_t r) const {
    return {aux.data() + r, table::kNumAuxColumns, kRows};
  }
};

void BM_InitialConstraints(benchmark::State& state) {
  const Tables t;
  // One slot for each constraint, allocated once, so that the loop does not time this allocation.
  std::vector<XFieldElement> out(orvik_air::constraints::kInitialConstraintCount);
  size_t r = 0;
  for (auto _ : state) {
    orvik_air::constraints::evaluate_initial_constraints(t.main_row(r), t.aux_row(r), t.challenges,
                                                         std::span(out));
    benchmark::DoNotOptimize(out.data());
    // Moves on to the next row, so that successive iterations read different elements, and wraps
    // from 1023 to 0.
    r = (r + 1) % kRows;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InitialConstraints);

void BM_ConsistencyConstraints(benchmark::State& state) {
  const Tables t;
  std::vector<XFieldElement> out(orvik_air::constraints::kConsistencyConstraintCount);
  size_t r = 0;
  for (auto _ : state) {
    // These constraints take the main row alone, without the aux row or the challenges.
    orvik_air::constraints::evaluate_consistency_constraints(t.main_row(r), std::span(out));
    benchmark::DoNotOptimize(out.data());
    r = (r + 1) % kRows;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConsistencyConstraints);

// The verifier's form: main values in the extension field.
void BM_InitialConstraintsExtensionMainRow(benchmark::State& state) {
  const Tables t;
  std::vector<XFieldElement> main(table::kNumMainColumns);
  // Lifts row 0 into the extension field; t.main[c * kRows] is the first element of column c. The
  // lifted values lie side by side, unlike those in the table.
  for (size_t c = 0; c < main.size(); ++c) main[c] = XFieldElement(t.main[c * kRows]);
  std::vector<XFieldElement> out(orvik_air::constraints::kInitialConstraintCount);
  for (auto _ : state) {
    // The stride is 1 because the lifted row is contiguous, while the aux row still steps through
    // its table by kRows. The loop stays on row 0, the only one lifted.
    orvik_air::constraints::evaluate_initial_constraints(
        MainRow<XFieldElement>(main.data(), main.size(), 1), t.aux_row(0), t.challenges,
        std::span(out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InitialConstraintsExtensionMainRow);

// The initial and consistency degree-lowering sections of a whole column-major main table, on
// the pool. Items are rows.
void BM_FillInitialAndConsistencyDegreeLowering(benchmark::State& state) {
  constexpr size_t kTableRows = size_t{1} << 14;
  std::vector<BFieldElement> matrix(kTableRows * table::kNumMainColumns);
  std::mt19937_64 rng(2);
  for (auto& v : matrix) v = lumera::math::sample_bfield_element(rng);
  for (auto _ : state) {
    // Works in place on a matrix that is not reset between iterations, so only the first call
    // finds the random values in the columns it fills.
    orvik_air::constraints::fill_initial_and_consistency_degree_lowering(matrix, kTableRows);
    benchmark::DoNotOptimize(matrix.data());
  }
  // Each iteration covers the whole table, so it counts 2^14 = 16384 rows.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTableRows));
}
BENCHMARK(BM_FillInitialAndConsistencyDegreeLowering)->Unit(benchmark::kMillisecond);

// Both derived-column fills of whole column-major tables, on the pool: the main one (three
// sections) and the aux one. Items are rows.
void BM_FillDerivedMainColumns(benchmark::State& state) {
  constexpr size_t kTableRows = size_t{1} << 14;
  std::vector<BFieldElement> matrix(kTableRows * table::kNumMainColumns);
  std::mt19937_64 rng(3);
  for (auto& v : matrix) v = lumera::math::sample_bfield_element(rng);
  for (auto _ : state) {
    orvik_air::constraints::DegreeLoweringTable::fill_derived_main_columns(matrix, kTableRows,
                                                                           table::kNumMainColumns);
    benchmark::DoNotOptimize(matrix.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTableRows));
}
BENCHMARK(BM_FillDerivedMainColumns)->Unit(benchmark::kMillisecond);

void BM_FillDerivedAuxColumns(benchmark::State& state) {
  constexpr size_t kTableRows = size_t{1} << 14;
  std::vector<BFieldElement> main(kTableRows * table::kNumMainColumns);
  std::vector<XFieldElement> aux(kTableRows * table::kNumAuxColumns);
  std::vector<XFieldElement> challenges(orvik_air::challenge_id::kNumChallenges);
  std::mt19937_64 rng(4);
  for (auto& v : main) v = lumera::math::sample_bfield_element(rng);
  for (auto& v : aux) v = lumera::math::sample_xfield_element(rng);
  for (auto& v : challenges) v = lumera::math::sample_xfield_element(rng);
  for (auto _ : state) {
    // Each table is passed with its own row and column counts. Both have kTableRows rows, so that
    // a row index means the same row in either.
    orvik_air::constraints::DegreeLoweringTable::fill_derived_aux_columns(
        main, kTableRows, table::kNumMainColumns, aux, kTableRows, table::kNumAuxColumns,
        challenges);
    benchmark::DoNotOptimize(aux.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTableRows));
}
BENCHMARK(BM_FillDerivedAuxColumns)->Unit(benchmark::kMillisecond);

}  // namespace
