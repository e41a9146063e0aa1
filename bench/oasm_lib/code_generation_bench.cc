// Code generation: annotating, importing and linking snippets, which every consensus program
// goes through each time it is built.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

namespace {

using oasm_lib::data_type::DataType;
using oasm_lib::library::Library;
using oasm_lib::traits::basic_snippet::BasicSnippet;
using oasm_lib::traits::basic_snippet::StackSignature;
using orvik_isa::instruction::LabelledInstruction;

// Snippet `depth` compares two digests and calls snippet `depth − 1`: a chain of imports.
class ChainLink : public BasicSnippet {
 public:
  explicit ChainLink(int depth) : depth_(depth) {}
  StackSignature inputs() const override {
    return {{DataType::Digest(), "lhs"}, {DataType::Digest(), "rhs"}};
  }
  StackSignature outputs() const override { return {{DataType::Bool(), "lhs == rhs"}}; }
  // The depth is part of the label, so that each link of the chain has a name of its own; with a
  // shared one, the links could not be told apart in the linked code.
  std::string entrypoint() const override { return "bench_chain_" + std::to_string(depth_); }
  std::vector<LabelledInstruction> code(Library& library) const override {
    // A digest takes five stack words, hence the 5. The comparison turns the two digests of
    // inputs() into the one Bool of outputs().
    const auto compare = oasm_lib::data_type::compare_elem_of_stack_size(5);
    // Ends the chain: link 0 imports nothing. Without this case the depth would run on below zero.
    if (depth_ == 0) return oasm_lib::assembly::code("{}: {} return", entrypoint(), compare);
    // The import comes first because the code below needs the label it returns as the target of
    // its call.
    const std::string next = library.import(ChainLink(depth_ - 1));
    return oasm_lib::assembly::code("{}: {} call {} return", entrypoint(), compare, next);
  }

 private:
  int depth_;
};

void BM_ImportChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Made anew in each iteration, so that no link has been imported before the timed import.
    Library library;
    benchmark::DoNotOptimize(library.import(ChainLink(depth)));
    benchmark::DoNotOptimize(library.all_external_dependencies());
  }
  // Link 0 counts too: an argument of 32 gives 33 snippets.
  state.SetItemsProcessed(state.iterations() * (depth + 1));
}
BENCHMARK(BM_ImportChain)->Arg(1)->Arg(32);

void BM_InitStackForIsolatedRun(benchmark::State& state) {
  const ChainLink snippet(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(snippet.init_stack_for_isolated_run());
}
BENCHMARK(BM_InitStackForIsolatedRun)->Arg(32);

}  // namespace
