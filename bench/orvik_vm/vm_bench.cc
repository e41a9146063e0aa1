// Traced execution of a counting loop: about 2^20 steps, reported as items (steps) per second.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "orvik_isa/parser/parser.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm.h"

namespace {

// Each iteration of the loop runs four steps (addi, dup, skiz, recurse).
orvik_isa::program::Program loop_program(uint64_t iterations) {
  // The counter is decremented before it is tested, so iterations must be at least 1. With 3, the
  // loop body takes 12 steps, the last being return in place of recurse, and push, call, pop and
  // halt add four more.
  return orvik_isa::program::Program(orvik_isa::parser::parse_or_panic(fmt::format(
      "push {} call loop pop 1 halt loop: addi -1 dup 0 skiz recurse return", iterations)));
}

void BM_TraceExecutionLoop(benchmark::State& state) {
  const auto program = loop_program(uint64_t{1} << 18);
  std::size_t steps = 0;
  for (auto _ : state) {
    auto run = orvik_vm::vm::VM::trace_execution(program, {}, {});
    if (!run) {
      // SkipWithError does not leave the function by itself; the return does, before the failed
      // run is dereferenced.
      state.SkipWithError("the loop program failed");
      return;
    }
    steps = run->trace.processor_trace.n_rows();
    benchmark::DoNotOptimize(run->trace.processor_trace.cells().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * steps));
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_TraceExecutionLoop)->Unit(benchmark::kMillisecond);

void BM_StepLoopWithoutTrace(benchmark::State& state) {
  const auto program = loop_program(uint64_t{1} << 18);
  std::size_t steps = 0;
  for (auto _ : state) {
    // Stepping runs the state through to halting, so each iteration needs a fresh one. Resetting
    // steps with it keeps the count per run, as the total below multiplies it by the iterations.
    orvik_vm::vm::VMState vm_state(program, {}, {});
    steps = 0;
    while (!vm_state.halting) {
      auto calls = vm_state.step();
      if (!calls) {
        state.SkipWithError("the loop program failed");
        return;
      }
      ++steps;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * steps));
}
BENCHMARK(BM_StepLoopWithoutTrace)->Unit(benchmark::kMillisecond);

}  // namespace
