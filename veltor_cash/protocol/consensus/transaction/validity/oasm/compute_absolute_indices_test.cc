/*
 * Tests the generated index-set code by its text and by its result. The listing test counts
 * instructions and compares the start, the seam between the two unrolled loops and the end,
 * without spelling out the repeated steps. The second test runs the snippet on fixed and random
 * inputs and compares the memory it leaves with the host's encoding of the same set.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/compute_absolute_indices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm {
namespace compute_absolute_indices {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using oasm_lib::traits::basic_snippet::outputs;
using oasm_lib::traits::basic_snippet::push_encodable;
using oasm_lib::traits::basic_snippet::run_isolated;
using oasm_lib::traits::basic_snippet::test_kit::peek;
using util_types::mutator_set::AbsoluteIndexSet;
using util_types::mutator_set::kWindowSize;
using util_types::mutator_set::testing::random_digest;
using Words = std::vector<BFieldElement>;

// Counts the items that hold the first variant alternative, the instructions; labels and hints
// appear in the rendered text but not in this number.
size_t instruction_count(const std::vector<LabelledInstruction>& code) {
  size_t n = 0;
  for (const LabelledInstruction& item : code) n += item.index() == 0;
  return n;
}

TEST(ComputeAbsoluteIndicesTest, Listing) {
  // The lengths pin the raw step strings, spacing included, which the comparisons of parsed text
  // below cannot see.
  EXPECT_EQ(kMinimumStep.size(), 65u);
  EXPECT_EQ(kSubtractionStep.size(), 67u);

  oasm_lib::library::Library library;
  const std::vector<LabelledInstruction> code = ComputeAbsoluteIndices().code(library);
  const std::string text = oasm_lib::assembly::render(code);
  // Reviewed once against the snippet's blocks; frozen. 22 instructions to the sampler's call,
  // dup and the minimum block (3 + 45 · 8 + 1), two dups and the subtraction block (5 + 45 · 7),
  // 8 to the addition, pick, the store block (3) and return.
  EXPECT_EQ(instruction_count(code), 22u + 1 + 364 + 2 + 320 + 8 + 1 + 3 + 1);
  // Parsing and rendering the expected text gives it the same spacing as the generated one, so
  // only the instructions and hints matter.
  const auto rendered = [](std::string_view listing) {
    return oasm_lib::assembly::render(oasm_lib::assembly::parse(listing));
  };
  // Cuts at the first read_mem 1, which opens the first minimum step, so this covers everything
  // ahead of the loops.
  EXPECT_EQ(
      text.substr(0, text.find(" read_mem 1")),
      rendered(
          "oasm_veltor_mutator_set_get_swbf_indices_new: sponge_init sponge_absorb push 0 place 7 "
          "push 0 place 7 dup 6 place 7 dup 5 place 7 push 0 place 7 push 0 place 7 push 1 place 7 "
          "sponge_absorb call oasmlib_arithmetic_u128_shift_right_static_3 call "
          "oasmlib_arithmetic_u128_shift_left_static_12 push 45 push 1048576 call "
          "oasmlib_hashing_algebraic_hasher_sample_indices dup 0 addi 45 push 4294967295 swap 1"));
  // Spans the last minimum step, the pop of its pointer and the first subtraction step, which
  // shows that the two blocks join with the list and minimum in the expected places.
  EXPECT_NE(
      text.find(rendered("pop 1 read_mem 1 swap 1 dup 2 dup 1 lt skiz swap 2 pop 1 pop 1 hint "
                         "minimum_relative_index: u32 = stack[0] hint relative_indices_list = "
                         "stack[1] hint batch_offset: u128 = stack[2..6] dup 0 dup 2 addi 1 swap 1 "
                         "push -1 mul swap 1 read_mem 1 addi 1")),
      std::string::npos);
  // Searches from the back, so the match is the end of the last subtraction step; the pop 2 after
  // it drops the negated minimum and the advanced pointer. A missing match makes substr throw.
  EXPECT_EQ(
      text.substr(text.rfind("write_mem 1 pop 2")),
      rendered(
          "write_mem 1 pop 2 hint minimum_relative_index: u32 = stack[0] hint offsets_list = "
          "stack[1] hint batch_offset: u128 = stack[2..6] place 1 place 5 push 0 push 0 push 0 "
          "swap 3 call oasmlib_arithmetic_u128_safe_add hint minimum_absolute: u128 = "
          "stack[0..4] pick 4 addi 46 write_mem 4 addi -49 return"));
  // The imports, in label order, with their own dependencies (the list snippets).
  std::vector<std::string> labels;
  // Each body's first item is its label, which renders with a trailing colon.
  for (const auto& body : library.all_external_dependencies()) {
    labels.push_back(oasm_lib::assembly::render(body.front()));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "oasmlib_arithmetic_u128_safe_add:",
                        "oasmlib_arithmetic_u128_shift_left_static_12:",
                        "oasmlib_arithmetic_u128_shift_right_static_3:",
                        "oasmlib_hashing_algebraic_hasher_sample_indices:",
                        "oasmlib_list_length:",
                        "oasmlib_list_new:",
                        "oasmlib_list_push___u32:",
                        "oasmlib_memory_dyn_malloc:",
                    }));
  // 17 input words consumed, one pointer left.
  EXPECT_EQ(ComputeAbsoluteIndices().stack_diff(), -16);
}

// The VM's index set against the host's, word for word in the field encoding, with the list's
// length word in front of it.
TEST(ComputeAbsoluteIndicesTest, EqualsTheHostIndexSet) {
  // The fixed seed gives the same digests and random leaves in each run, so a failure can be
  // repeated.
  std::mt19937_64 rng(5131);
  // Leaves 0 to 7 share batch offset 0, 8 starts the next batch, 2^64 − 1 has the offset
  // (2^61 − 1) · 4096 = 2^73 − 4096, which only the 128-bit arithmetic keeps.
  std::vector<uint64_t> leaves = {0, 7, 8, ~uint64_t{0}};
  for (int i = 0; i < 4; ++i) leaves.push_back(rng());
  for (const uint64_t leaf : leaves) {
    SCOPED_TRACE(testing::Message() << "aocl_leaf=" << leaf);
    const Digest item = random_digest(rng);
    const Digest sender_randomness = random_digest(rng);
    const Digest receiver_preimage = random_digest(rng);
    // The high limb goes first and ends up deepest. The digests follow in the declared order,
    // which leaves the item on top, where the first absorb expects it.
    Words stack{BFieldElement(leaf >> 32), BFieldElement(leaf & 0xffff'ffff)};
    push_encodable(stack, receiver_preimage);
    push_encodable(stack, sender_randomness);
    push_encodable(stack, item);

    const auto state = run_isolated(ComputeAbsoluteIndices(), stack);
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    const Words out = outputs(*state);
    ASSERT_EQ(out.size(), 1u);
    const BFieldElement pointer = out[0];
    // The word before the result is still the list's length, so the subtraction pass did not touch
    // it.
    EXPECT_EQ(peek(*state, pointer - BFieldElement(1)), BFieldElement(45));
    Words stored;
    // Reads 45 distances and the four limbs of the minimum, 49 words.
    for (uint64_t k = 0; k < 49; ++k) stored.push_back(peek(*state, pointer + BFieldElement(k)));

    const AbsoluteIndexSet host =
        AbsoluteIndexSet::compute(item, sender_randomness, receiver_preimage, leaf);
    EXPECT_EQ(stored, lumera::math::encode(host));
    // The cast has to come before the shift, as in 64 bits the largest leaf's offset would lose
    // its upper bits. Leaf 8 gives 1 · 4096 = 4096.
    const unsigned __int128 batch_offset = static_cast<unsigned __int128>(leaf >> 3) << 12;
    // Bounds the host's own value, which the comparison above takes for granted: for leaf 8 the
    // minimum must lie between 4096 and 4096 + 2^20 − 1 = 1052671.
    EXPECT_GE(host.minimum, batch_offset);
    EXPECT_TRUE(host.minimum - batch_offset < kWindowSize);
  }
}

}  // namespace
}  // namespace compute_absolute_indices
}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm
