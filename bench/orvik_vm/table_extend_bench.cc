// The argument columns of the hash, cascade and processor tables over the trace of a loop of
// sponge squeezes (six hash rows and eight processor rows an iteration), and the master tables
// made of that trace (creation with the nine fills and pad; extend), reported as rows per
// second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "lumera/panic.h"
#include "orvik_isa/parser/parser.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace {

namespace air = orvik_air::table;
namespace tables = orvik_vm::table;

// The trace is a function-local static: the first call runs the program, and later calls return a
// reference to the same object. Callers share it and can only read it.
const orvik_vm::aet::AlgebraicExecutionTrace& squeeze_trace() {
  static const orvik_vm::aet::AlgebraicExecutionTrace trace = [] {
    // The pushed count, 2^13, is the loop counter. The two pops clear what the squeeze put on the
    // stack so that addi can decrement the counter beneath. skiz consumes the copy made by dup and
    // skips recurse once it is zero, which lets return run and the program halt.
    const orvik_isa::program::Program program(orvik_isa::parser::parse_or_panic(
        fmt::format("sponge_init push {} call loop pop 1 halt "
                    "loop: sponge_squeeze pop 5 pop 5 addi -1 dup 0 skiz recurse return",
                    1 << 13)));
    auto run = orvik_vm::vm::VM::trace_execution(program, {}, {});
    if (!run) lumera::panic("the squeeze loop failed");
    return std::move(run->trace);
  }();
  return trace;
}

// Times Table::extend alone: the matrices, the filled and padded main table and the challenges are
// all prepared before the loop. The callback has to leave the main table complete, padding
// included, as nothing here checks it.
template <typename Table, typename Main, typename Aux, typename Fill>
void bench_extend(benchmark::State& state, Fill fill) {
  const auto& trace = squeeze_trace();
  // The height comes from the whole trace, rounded up to a power of two (5 would become 8), and
  // not from the rows this one table uses. The callback's pad call deals with the remainder.
  const std::size_t height = std::bit_ceil(trace.height());
  tables::test_tables::TableMatrices<Main, Aux> t(height);
  fill(t.main.view(), trace);
  const orvik_vm::challenges::Challenges challenges = tables::test_tables::random_challenges(1);
  for (auto _ : state) {
    // Each iteration overwrites the same auxiliary matrix, so no allocation of it is timed. The
    // main table is passed as a const view because extend just reads it.
    Table::extend(std::as_const(t.main).view(), t.aux.view(), challenges);
    benchmark::DoNotOptimize(t.aux.storage().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * height));
}

void BM_HashTableExtend(benchmark::State& state) {
  bench_extend<tables::hash::HashTable, air::HashMainColumn, air::HashAuxColumn>(
      state, [](auto main, const auto& trace) {
        tables::hash::HashTable::fill(main, trace);
        // pad needs the number of rows already in use, which for this table is the sum of the
        // three hash-related traces. It must follow fill and change along with what fill writes.
        tables::hash::HashTable::pad(main, trace.program_hash_trace.n_rows() +
                                               trace.sponge_trace.n_rows() +
                                               trace.hash_trace.n_rows());
      });
}
BENCHMARK(BM_HashTableExtend)->Unit(benchmark::kMillisecond);

void BM_CascadeTableExtend(benchmark::State& state) {
  bench_extend<tables::cascade::CascadeTable, air::CascadeMainColumn, air::CascadeAuxColumn>(
      state, [](auto main, const auto& trace) {
        tables::cascade::CascadeTable::fill(main, trace);
        tables::cascade::CascadeTable::pad(main, trace.cascade_multiplicities.size());
      });
}
BENCHMARK(BM_CascadeTableExtend)->Unit(benchmark::kMillisecond);

void BM_ProcessorTableExtend(benchmark::State& state) {
  bench_extend<tables::processor::ProcessorTable, air::ProcessorMainColumn,
               air::ProcessorAuxColumn>(state, [](auto main, const auto& trace) {
    tables::processor::ProcessorTable::fill(main, trace, {});
    tables::processor::ProcessorTable::pad(main, trace.processor_trace.n_rows());
  });
}
BENCHMARK(BM_ProcessorTableExtend)->Unit(benchmark::kMillisecond);

orvik_vm::table::master_table::ProofDomains domains_of(std::size_t n) {
  const auto at = [](std::size_t length, uint64_t offset) {
    return orvik_vm::arithmetic_domain::ArithmeticDomain::from_length(length)->at_offset(
        lumera::math::BFieldElement(offset));
  };
  // The order is that of the fields of ProofDomains. For n = 1024 the lengths are 1024, 2048, 8192
  // and 8192; the first two have offset 1 and the last two share offset 7.
  return {at(n, 1), at(2 * n, 1), at(8 * n, 7), at(8 * n, 7)};
}

orvik_vm::table::master_table::MasterMainTable squeeze_main_table() {
  const auto& trace = squeeze_trace();
  auto table = orvik_vm::table::master_table::MasterMainTable::from_trace(
      trace, domains_of(std::bit_ceil(trace.height())), 98, {});
  table.pad();
  return table;
}

// Building and padding a new table is inside the timed loop, and so is destroying it. The program
// is not run again for each iteration, since the trace is cached.
void BM_MasterMainTableFromTraceAndPad(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto table = squeeze_main_table();
    rows = table.matrix.n_rows();
    benchmark::DoNotOptimize(table.matrix.storage().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_MasterMainTableFromTraceAndPad)->Unit(benchmark::kMillisecond);

void BM_MasterMainTableExtend(benchmark::State& state) {
  const auto table = squeeze_main_table();
  const orvik_vm::challenges::Challenges challenges = tables::test_tables::random_challenges(1);
  for (auto _ : state) {
    // Unlike bench_extend, this gets a new auxiliary table from each call, so creating and freeing
    // it is part of the time.
    const auto aux = table.extend(challenges);
    benchmark::DoNotOptimize(aux.matrix.storage().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * table.matrix.n_rows()));
}
BENCHMARK(BM_MasterMainTableExtend)->Unit(benchmark::kMillisecond);

}  // namespace
