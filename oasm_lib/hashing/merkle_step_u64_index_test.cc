/*
 * Runs the one-level Merkle step in isolation and compares its result with values computed on the
 * host. A shared helper lays out the index limbs and the node and hands over the secret digests,
 * so each test varies just those inputs. Successful steps are judged by the final stack and by the
 * secret digests left over, failing ones by the kind of error. The listing is checked separately,
 * instruction by instruction.
 */
#include "oasm_lib/hashing/merkle_step_u64_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_isa/instruction/instruction.h"

namespace oasm_lib::hashing {
namespace {

using orvik_isa::instruction::InstructionError;
using orvik_vm::vm::NonDeterminism;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using test_support::BFieldElement;
using test_support::Digest;
using traits::basic_snippet::run_isolated;

// Builds the entry stack with its top last: high limb, low limb, then the node with word 0 on top.
// The sibling is taken from the front of `secret_digests`; an empty vector provokes the
// missing-sibling failure.
tl::expected<VMState, VMError> step(BFieldElement hi, BFieldElement lo, const Digest& node,
                                    std::vector<Digest> secret_digests) {
  std::vector<BFieldElement> stack = {hi, lo};
  test_support::push_digest(stack, node);
  NonDeterminism nd;
  nd.digests = std::move(secret_digests);
  return run_isolated(MerkleStepU64Index(), stack, {}, std::move(nd));
}

TEST(MerkleStepU64Index, Listing) {
  Library library;
  const std::vector<LabelledInstruction> code = MerkleStepU64Index().code(library);
  const char* const kExpected[] = {"oasmlib_hashing_merkle_step_u64_index:",
                                   "merkle_step",
                                   "push 2",
                                   "pick 7",
                                   "div_mod",
                                   "push 00000000002147483648",
                                   "hint two_pow_31: u32 = stack[0]",
                                   "mul",
                                   "hint carry: u32 = stack[0]",
                                   "pick 7",
                                   "add",
                                   "place 6",
                                   "place 6",
                                   "return"};
  ASSERT_EQ(code.size(), std::size(kExpected));
  for (size_t i = 0; i < code.size(); ++i) EXPECT_EQ(assembly::render(code[i]), kExpected[i]);
  // Rendering pads the immediate to twenty digits; the unpadded 2^31 must parse to the same
  // instruction.
  EXPECT_EQ(code[5], assembly::parse("push 2147483648")[0]);
  EXPECT_EQ(MerkleStepU64Index().stack_diff(), 0);
  EXPECT_EQ(MerkleStepU64Index().sign_offs().size(), 1u);
}

// One step for indices around the limb boundary: the parent index is index >> 1, the parent
// digest the host's Merkle-node hash in the order the low bit gives.
TEST(MerkleStepU64Index, StepsUpAcrossTheLimbs) {
  struct Case {
    uint64_t index, parent;
  };
  // Take index 3·2^32 + 6: `merkle_step` halves the low limb to 3, and dividing the high limb 3 by
  // 2 leaves 1 with carry 1, so the low limb becomes 2^31 + 3. A halved u32 is below 2^31, so
  // adding the carry cannot overflow the limb.
  const Case kCases[] = {
      {2, 1},
      {3, 1},
      {uint64_t{1} << 32, uint64_t{1} << 31},        // left child, carry from the high limb
      {(uint64_t{1} << 32) + 1, uint64_t{1} << 31},  // right child
      {0xffffffff, 0x7fffffff},
      {(uint64_t{3} << 32) + 6, (uint64_t{1} << 32) + (uint64_t{1} << 31) + 3},
      {~uint64_t{0}, ~uint64_t{0} >> 1},
  };
  std::mt19937_64 rng(64);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "index=" << c.index);
    const Digest node = test_support::random_digest(rng);
    const Digest sibling = test_support::random_digest(rng);
    const Digest next = test_support::random_digest(rng);
    auto state = step(BFieldElement(c.index >> 32), BFieldElement(c.index & 0xffffffff), node,
                      {sibling, next});
    ASSERT_TRUE(state.has_value()) << state.error().to_string();

    std::vector<BFieldElement> expected;
    test_support::push_u64(expected, c.parent);
    // A path of one sibling makes the host fold a single level, where the low bit of the index
    // picks the hashing order.
    test_support::push_digest(expected, test_support::fold_path(node, c.index, {&sibling, 1}));
    EXPECT_EQ(test_support::outputs(*state), expected);
    // Exactly one secret digest may be consumed per step; `next` must remain for the level above.
    ASSERT_EQ(state->secret_digests.size(), 1u);
    EXPECT_EQ(state->secret_digests.front(), next);
  }
}

TEST(MerkleStepU64Index, FailsOnNonU32LimbsOrMissingSibling) {
  const Digest d{};
  const BFieldElement not_u32(uint64_t{1} << 32);
  auto bad_lo = step(BFieldElement(0), not_u32, d, {d});
  ASSERT_FALSE(bad_lo.has_value());
  EXPECT_TRUE(bad_lo.error().source.holds<orvik_isa::instruction::OpStackError>());

  // The high limb is first used by `div_mod`, after `merkle_step` has finished. The valid low limb
  // and the supplied sibling let the run get that far.
  auto bad_hi = step(not_u32, BFieldElement(4), d, {d});
  ASSERT_FALSE(bad_hi.has_value());
  EXPECT_TRUE(bad_hi.error().source.holds<orvik_isa::instruction::OpStackError>());

  // Both limbs are valid here, which leaves the empty digest input as the cause of the failure.
  auto no_sibling = step(BFieldElement(0), BFieldElement(4), d, {});
  ASSERT_FALSE(no_sibling.has_value());
  EXPECT_TRUE(no_sibling.error().source.holds<InstructionError::EmptySecretDigestInput>());
}

}  // namespace
}  // namespace oasm_lib::hashing
