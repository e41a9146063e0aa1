// Proving runs of padded height 2^12, 2^14 and 2^16 (a countdown loop filling three quarters
// of the padded height with processor rows) on 8 pool threads in the just-in-time mode.
//
// BM_Prove is Prover::prove on the run. BM_ProvingStages runs the prover's big stages one
// after the other on the same run and reports each one's seconds and added peak memory:
// tables (creation with the nine fills, padding, extension), commitments (the low-degree
// extension and hashing of both tables' FRI-domain rows, and the two Merkle trees, kept to the
// end), quotients (the just-in-time quotient segments, keeping the coefficients of the columns
// kept_coefficient_columns allows) and FRI (on a codeword of the FRI
// domain's length). The quotients stage is also reported in two parts: evaluation (the
// combined quotient of the working domain's rows on each of the eight cosets, the zerofier
// inverses included, timed on its own on the tables as they stand) and extension (the rest of
// the stage: the coset walk and the segments). The peak resident memory is VmHWM after the work
// less VmRSS before it, the peak reset first; bytes_per_row is the whole run's peak per padded row
// (for the stages, the highest stage peak over VmRSS before the first stage).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lumera/math/ntt.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "orvik_air/constraints/degree_bounds.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/fri/fri.h"
#include "orvik_vm/stark/peak_memory.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/quotient/jit_segments.h"
#include "orvik_vm/stark/quotient/quotient.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/table/master_table/table_commitment.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
namespace master_table = orvik_vm::table::master_table;

constexpr std::size_t kPoolThreads = 8;
constexpr std::size_t kTraceRandomizers = 98;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when unreadable.
uint64_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Measures the peak resident memory that the work between construction and `peak()` adds.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
    before_ = status_bytes("VmRSS");
  }
  [[nodiscard]] uint64_t peak() const {
    const uint64_t high = status_bytes("VmHWM");
    return high > before_ ? high - before_ : 0;
  }

 private:
  uint64_t before_ = 0;
};

// A countdown whose processor trace fills three quarters of `padded_height`, and its run.
struct Countdown {
  orvik_isa::program::Program program;
  orvik_vm::vm::TracedRun run;
};

Countdown countdown(uint64_t padded_height) {
  auto program = orvik_isa::test_assembly::assemble(
      fmt::format("push {} call loop pop 1 halt loop: addi -1 dup 0 skiz recurse return",
                  padded_height * 3 / 16));
  auto run = orvik_vm::vm::VM::trace_execution(program, {}, {});
  if (!run || std::bit_ceil(run->trace.height()) != padded_height) {
    lumera::panic("the countdown does not pad to the intended height");
  }
  return {std::move(program), std::move(*run)};
}

master_table::ProofDomains domains_for(uint64_t padded_height) {
  const auto at = [](uint64_t length, uint64_t offset) {
    return ArithmeticDomain::from_length(length)->at_offset(BFieldElement(offset));
  };
  const uint64_t randomized = std::bit_ceil(padded_height + kTraceRandomizers);
  const uint64_t quotient = std::bit_ceil(
      static_cast<uint64_t>(orvik_air::constraints::max_degree(padded_height, kTraceRandomizers)));
  return {at(randomized / 2, 1), at(randomized, 1), at(quotient, 7), at(4 * randomized, 7)};
}

// Seconds of `work` on the calling thread's pool.
template <typename F>
double seconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, uint64_t padded_height, uint64_t peak) {
  state.counters["padded_height"] = static_cast<double>(padded_height);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["bytes_per_row"] = static_cast<double>(peak) / static_cast<double>(padded_height);
}

void BM_Prove(benchmark::State& state) {
  const uint64_t padded_height = uint64_t{1} << state.range(0);
  const Countdown countdown_of_height = countdown(padded_height);
  const auto& run = countdown_of_height.run;
  orvik_vm::proof::Claim claim = orvik_vm::proof::Claim::about_program(countdown_of_height.program);
  claim.output = run.public_output;
  const orvik_vm::stark::Prover prover{orvik_vm::stark::Stark{}, {}};
  uint64_t peak = 0;
  std::size_t proof_elements = 0;
  for (auto _ : state) {
    lumera::with_pool_threads(kPoolThreads, [&] {
      const PeakMemory memory;
      auto proof = prover.prove(claim, run.trace, orvik_vm::config::LdeTraceCaching::kNoCache);
      peak = std::max(peak, memory.peak());
      if (!proof) {
        state.SkipWithError("proving failed");
        return;
      }
      proof_elements = proof->elements.size();
    });
  }
  state.counters["proof_elements"] = static_cast<double>(proof_elements);
  report(state, padded_height, peak);
}
BENCHMARK(BM_Prove)->DenseRange(12, 16, 2)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ProvingStages(benchmark::State& state) {
  const uint64_t padded_height = uint64_t{1} << state.range(0);
  const Countdown countdown_of_height = countdown(padded_height);
  const auto& run = countdown_of_height.run;
  const auto domains = domains_for(padded_height);
  const auto challenges = orvik_vm::table::test_tables::random_challenges(52);
  std::mt19937_64 rng(52);
  std::vector<XFieldElement> weights(596);
  for (XFieldElement& w : weights) w = lumera::math::sample_xfield_element(rng);
  // A codeword of degree below the randomized trace length on the FRI domain.
  std::vector<XFieldElement> fri_codeword(domains.fri.length);
  for (std::size_t i = 0; i < domains.randomized_trace.length; ++i) {
    fri_codeword[i] = lumera::math::sample_xfield_element(rng) * domains.fri.offset.mod_pow_u64(i);
  }
  lumera::math::ntt(std::span<XFieldElement>(fri_codeword));
  const auto fri = orvik_vm::fri::Fri::try_new(domains.fri, 4, 80);

  // Seconds and added peak memory of each stage, in stage order.
  constexpr std::array<const char*, 4> kStages = {"tables", "commitments", "quotients", "fri"};
  std::array<double, 4> stage_seconds{};
  std::array<uint64_t, 4> stage_peak{};
  uint64_t peak = 0;
  double evaluation_seconds = 0;
  for (auto _ : state) {
    lumera::with_pool_threads(kPoolThreads, [&] {
      // Each stage resets the peak, so the run's peak is the highest of the stages' peaks.
      const uint64_t rss_before = status_bytes("VmRSS");
      auto measure = [&](std::size_t stage, auto&& work) {
        const PeakMemory stage_memory;
        stage_seconds[stage] += seconds(work);
        stage_peak[stage] = std::max(stage_peak[stage], stage_memory.peak());
        const uint64_t high = status_bytes("VmHWM");
        peak = std::max(peak, high > rss_before ? high - rss_before : 0);
      };
      std::optional<master_table::MasterMainTable> main;
      std::optional<master_table::MasterAuxTable> aux;
      using lumera::util_types::merkle_tree::MerkleTree;
      std::optional<MerkleTree> main_tree, aux_tree;  // kept to the end, as the prover does
      measure(0, [&] {
        main.emplace(
            master_table::MasterMainTable::from_trace(run.trace, domains, kTraceRandomizers, {}));
        main->pad();
        aux.emplace(main->extend(challenges));
      });
      measure(1, [&] {
        main_tree.emplace(master_table::fri_domain_row_tree(*main));
        aux_tree.emplace(master_table::fri_domain_row_tree(*aux));
      });
      measure(2, [&] {
        auto segments = orvik_vm::stark::quotient::compute_quotient_segments_with_jit_lde(
            *main, *aux, challenges, weights,
            orvik_vm::stark::kept_coefficient_columns(
                padded_height, domains.randomized_trace.length, domains.fri.length));
        benchmark::DoNotOptimize(segments);
      });
      // The evaluation part of the quotients stage on its own: the same eight calls on rows of
      // the same shape.
      evaluation_seconds += seconds([&] {
        const auto working = domains.randomized_trace.halved();
        const std::size_t cosets = orvik_vm::stark::quotient::kNumCosets;
        const BFieldElement root = *lumera::math::primitive_root_of_unity(cosets * working->length);
        for (std::size_t k = 0; k < cosets; ++k) {
          const auto coset = working->at_offset(domains.fri.offset * root.mod_pow_u64(k));
          auto values = orvik_vm::stark::quotient::all_quotients_combined(
              std::as_const(main->matrix).view(), std::as_const(aux->matrix).view(), domains.trace,
              coset, challenges, weights);
          benchmark::DoNotOptimize(values.data());
        }
      });
      measure(3, [&] {
        orvik_vm::proof_stream::ProofStream stream;
        auto indices = fri->prove(fri_codeword, stream);
        benchmark::DoNotOptimize(indices);
      });
    });
  }
  const double n = static_cast<double>(state.iterations());
  for (std::size_t stage = 0; stage < kStages.size(); ++stage) {
    state.counters[fmt::format("{}_s", kStages[stage])] = stage_seconds[stage] / n;
    state.counters[fmt::format("{}_peak_MB", kStages[stage])] =
        static_cast<double>(stage_peak[stage]) / 1e6;
  }
  state.counters["quotients_evaluation_s"] = evaluation_seconds / n;
  state.counters["quotients_extension_s"] = (stage_seconds[2] - evaluation_seconds) / n;
  report(state, padded_height, peak);
}
BENCHMARK(BM_ProvingStages)->DenseRange(12, 16, 2)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
