// The argument columns of the hash, cascade and processor tables over the trace of a loop of
// sponge squeezes (six hash rows and eight processor rows an iteration), reported as rows per
// second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <bit>
#include <utility>

#include "lumera/panic.h"
#include "orvik_isa/parser/parser.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace {

namespace air = orvik_air::table;
namespace tables = orvik_vm::table;

const orvik_vm::aet::AlgebraicExecutionTrace& squeeze_trace() {
  static const orvik_vm::aet::AlgebraicExecutionTrace trace = [] {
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

template <typename Table, typename Main, typename Aux, typename Fill>
void bench_extend(benchmark::State& state, Fill fill) {
  const auto& trace = squeeze_trace();
  const std::size_t height = std::bit_ceil(trace.height());
  tables::test_tables::TableMatrices<Main, Aux> t(height);
  fill(t.main.view(), trace);
  const orvik_vm::challenges::Challenges challenges = tables::test_tables::random_challenges(1);
  for (auto _ : state) {
    Table::extend(std::as_const(t.main).view(), t.aux.view(), challenges);
    benchmark::DoNotOptimize(t.aux.storage().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * height));
}

void BM_HashTableExtend(benchmark::State& state) {
  bench_extend<tables::hash::HashTable, air::HashMainColumn, air::HashAuxColumn>(
      state, [](auto main, const auto& trace) {
        tables::hash::HashTable::fill(main, trace);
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

}  // namespace
