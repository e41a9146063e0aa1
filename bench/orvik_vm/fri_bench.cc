// The FRI prover on a codeword of a quarter-rate polynomial over FRI domains of 2^14 to 2^20
// points (the prover's parameters: offset 7, expansion factor 4, 80 queries), on the pool;
// and the fold alone. Reported as codeword values per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lumera/math/ntt.h"
#include "orvik_vm/fri/fri.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using orvik_vm::arithmetic_domain::ArithmeticDomain;
using orvik_vm::fri::Fri;

// The values on `domain` of a random polynomial of degree below length / 4: the coefficients
// scaled by offset^i, then one NTT.
std::vector<XFieldElement> codeword_on(const ArithmeticDomain& domain) {
  std::mt19937_64 rng(105);
  std::vector<XFieldElement> values(domain.length);
  BFieldElement power = BFieldElement::one();
  for (std::size_t i = 0; i < domain.length / 4; ++i) {
    values[i] = lumera::math::sample_xfield_element(rng) * power;
    power *= domain.offset;
  }
  lumera::math::ntt(std::span<XFieldElement>(values));
  return values;
}

void BM_FriProve(benchmark::State& state) {
  const auto length = static_cast<uint64_t>(state.range(0));
  const auto domain = ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
  const Fri fri = *Fri::try_new(domain, 4, 80);
  const auto codeword = codeword_on(domain);
  for (auto _ : state) {
    orvik_vm::proof_stream::ProofStream stream;
    auto indices = fri.prove(codeword, stream);
    if (!indices) {
      state.SkipWithError("FRI failed");
      return;
    }
    benchmark::DoNotOptimize(indices->data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * length));
  state.counters["rounds"] = static_cast<double>(fri.num_rounds());
}
BENCHMARK(BM_FriProve)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_FriFold(benchmark::State& state) {
  const auto length = static_cast<uint64_t>(state.range(0));
  const auto domain = ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
  const auto codeword = codeword_on(domain);
  const XFieldElement challenge(BFieldElement(3), BFieldElement(5), BFieldElement(7));
  for (auto _ : state) {
    auto folded = orvik_vm::fri::fold(domain, codeword, challenge);
    benchmark::DoNotOptimize(folded.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_FriFold)->RangeMultiplier(16)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
