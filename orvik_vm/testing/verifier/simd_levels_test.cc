// One small proof made at every SIMD level the CPU runs: the kernels of each level (Tip5,
// NTT) give the same proof, byte for byte, and each proof verifies.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/simd/simd.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof/proof.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/stark.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::testing::verifier {
namespace {

using lumera::math::BFieldElement;
using lumera::simd::Level;

TEST(SimdLevels, EveryLevelMakesTheSameProofAndItVerifies) {
  // Input, output and a hash, so the hash table holds rows too.
  const auto program = orvik_isa::test_assembly::assemble(
      "read_io 2 add write_io 1 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 "
      "push 9 hash write_io 5 halt");
  const std::vector<BFieldElement> input = {BFieldElement(3), BFieldElement(4)};
  auto run = vm::VM::trace_execution(program, input, {});
  ASSERT_TRUE(run.has_value()) << run.error().to_string();
  proof::Claim claim = proof::Claim::about_program(program);
  claim.input = input;
  claim.output = run->public_output;
  std::array<uint8_t, 32> seed{};
  seed[0] = 7;
  const stark::Prover prover{stark::Stark{}, seed};

  std::vector<proof::Proof> proofs;
  for (const Level level : lumera::simd::cpu_levels()) {
    SCOPED_TRACE(std::string(lumera::simd::name(level)));
    const lumera::simd::ScopedLevel scope(level);
    auto proof = prover.prove(claim, run->trace);
    ASSERT_TRUE(proof.has_value()) << proof.error().to_string();
    const auto verdict = verify(claim, *proof);
    EXPECT_TRUE(verdict.has_value()) << verdict.error();
    proofs.push_back(std::move(*proof));
  }
  for (std::size_t i = 1; i < proofs.size(); ++i) {
    EXPECT_TRUE(proofs[i] == proofs[0])
        << lumera::simd::name(lumera::simd::cpu_levels()[i]) << " differs from portable";
  }
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
