// Lattice KEM: the 64-point transform, module addition on the pool, and key generation.
#include <benchmark/benchmark.h>

#include <random>

#include "lumera/math/lattice/kem.h"

namespace {

using lumera::math::BFieldElement;
using lumera::math::lattice::CyclotomicRingElement;
using lumera::math::lattice::ModuleElement;
namespace kem = lumera::math::lattice::kem;

// Times the transform of one ring element's coefficients, the addition of two vectors of ring
// elements, and the making of a whole key pair. Each loop feeds its result into the next input:
// the first two overwrite their operand, and key generation passes on one byte of its seed.
CyclotomicRingElement random_element(std::mt19937_64& rng) {
  CyclotomicRingElement e;
  for (BFieldElement& c : e.coefficients) c = lumera::math::sample_bfield_element(rng);
  return e;
}

void BM_CosetNtt64(benchmark::State& state) {
  std::mt19937_64 rng(1);
  CyclotomicRingElement e = random_element(rng);
  for (auto _ : state) {
    lumera::math::lattice::coset_ntt_noswap_64(e.coefficients);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_CosetNtt64);

void BM_ModuleAddition(benchmark::State& state) {
  std::mt19937_64 rng(2);
  kem::Vector a, b;
  for (auto& e : a.elements) e = random_element(rng);
  for (auto& e : b.elements) e = random_element(rng);
  for (auto _ : state) {
    a = a + b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ModuleAddition);

void BM_KemKeygen(benchmark::State& state) {
  kem::Seed randomness{};
  std::mt19937_64 rng(3);
  for (auto& b : randomness) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    kem::KeyPair pair = kem::keygen(randomness);
    benchmark::DoNotOptimize(pair);
    // Makes the next call depend on this result, so that the calls form a chain. The other bytes
    // stay as drawn, so the loop sees at most 256 different inputs.
    randomness[0] = pair.public_key.seed[0];
  }
}
BENCHMARK(BM_KemKeygen);

}  // namespace
