// Proofs with other parameters than the defaults: a FRI expansion factor of 2 and of 8 (a
// quotient domain longer and shorter than the FRI domain) and 300 trace randomizers (a trace
// domain longer than the padded height), each made with the low-degree extension cached and
// just in time, byte-identical, and verified with the same parameters.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/stark/prover.h"
#include "orvik_vm/stark/stark.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::testing::verifier {
namespace {

using config::LdeTraceCaching;

TEST(Parameters, ProofsWithOtherExpansionFactorsAndRandomizerCountsVerify) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "six proofs are for release builds";
#endif
  const auto program = orvik_isa::test_assembly::assemble("push 3 push 4 add write_io 1 halt");
  auto run = vm::VM::trace_execution(program, {}, {});
  ASSERT_TRUE(run.has_value()) << run.error().to_string();
  proof::Claim claim = proof::Claim::about_program(program);
  claim.output = run->public_output;
  const uint64_t padded_height = std::bit_ceil(run->trace.height());
  ASSERT_EQ(padded_height, 256u);

  struct Case {
    std::string what;
    stark::Stark stark;
  };
  const Case kCases[] = {
      {"expansion factor 2", {160, 2, 98, 80}},
      {"expansion factor 8", {160, 8, 98, 80}},
      {"300 trace randomizers", {160, 4, 300, 80}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 32> seed{};
    seed[0] = 9;
    const stark::Prover prover{c.stark, seed};
    const auto cached = prover.prove(claim, run->trace, LdeTraceCaching::kCache);
    ASSERT_TRUE(cached.has_value()) << cached.error().to_string();
    const auto just_in_time = prover.prove(claim, run->trace, LdeTraceCaching::kNoCache);
    ASSERT_TRUE(just_in_time.has_value()) << just_in_time.error().to_string();
    EXPECT_EQ(cached->elements, just_in_time->elements);

    const StarkParameters parameters{c.stark.security_level, c.stark.fri_expansion_factor,
                                     c.stark.trace_randomizer_count,
                                     c.stark.collinearity_check_count};
    const auto verdict = verify(claim, *cached, parameters);
    EXPECT_TRUE(verdict.has_value()) << verdict.error();
    // Other parameters than the proof's do not verify it.
    EXPECT_FALSE(verify(claim, *cached).has_value());

    // The proof states log2 of the padded height, whatever the randomized trace's length.
    const auto items = proof_items(*cached);
    ASSERT_TRUE(items.has_value()) << items.error();
    ASSERT_FALSE(items->empty());
    const auto* log2 = std::get_if<proof_item::PaddedHeightLog2>(&items->front().payload);
    ASSERT_NE(log2, nullptr);
    EXPECT_EQ(log2->value, 8u);
  }
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
