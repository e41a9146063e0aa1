/*
 * Checks the peak-bagging snippet against the host's own bagging and against malformed input. An
 * accumulator is encoded into words, placed in the VM's initial RAM, and the snippet is run with
 * the object's address as its only argument. Accepted objects must yield the host digest; rejected
 * ones must fail with the expected assertion id or a stack conversion error. The listing test pins
 * the emitted instructions separately.
 */
#include "oasm_lib/mmr/bag_peaks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::mmr {
namespace {

namespace test_support = hashing::test_support;
using lumera::util_types::mmr::MmrAccumulator;
using orvik_vm::vm::NonDeterminism;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using test_support::BFieldElement;
using test_support::Digest;
using traits::basic_snippet::run_isolated;

// The largest object used here has 64 peaks and takes 2 + 320 + 2 = 324 words, filling addresses
// 1000 to 1323.
const BFieldElement kAddress(1000);

// Runs BagPeaks on `words` laid out from kAddress upward.
tl::expected<VMState, VMError> bag(const std::vector<BFieldElement>& words) {
  // The words go into RAM before the run starts, so the snippet finds the object as if it had been
  // there all along.
  NonDeterminism nd;
  for (size_t i = 0; i < words.size(); ++i) nd.ram[kAddress + BFieldElement(i)] = words[i];
  const BFieldElement stack[] = {kAddress};
  return run_isolated(BagPeaks(), stack, {}, std::move(nd));
}

// The peaks are random digests that belong to no real leaves, which is enough because bagging only
// hashes them. num_peaks is independent of leaf_count so that callers can build inconsistent
// accumulators.
MmrAccumulator random_accumulator(std::mt19937_64& rng, uint64_t leaf_count, size_t num_peaks) {
  return {leaf_count, test_support::random_digests(rng, num_peaks)};
}

TEST(BagPeaks, Listing) {
  Library library;
  EXPECT_EQ(
      assembly::render(BagPeaks().code(library)),
      "oasmlib_mmr_bag_peaks: read_mem 1 addi 2 hint peaks: Pointer = stack[0] dup 0 pick 2 "
      "push 00000000000268435456 dup 1 lt assert error_id 183 add hint leaf_count: Pointer = "
      "stack[0] addi 1 read_mem 2 pop 1 hint leaf_count: u64 = stack[0..2] dup 1 dup 1 call "
      "oasmlib_arithmetic_u64_popcount dup 3 read_mem 1 pop 1 dup 1 eq assert error_id 560 "
      "hint num_peaks: u32 = stack[0] place 2 push 0 push 0 push 0 push 0 push 0 push 0 push 0 "
      "push 0 pick 9 pick 9 hash pick 5 push 5 mul dup 6 add place 5 dup 6 dup 6 eq push 0 eq "
      "skiz call oasmlib_mmr_bag_peaks_loop pick 6 pick 6 pop 2 return "
      "oasmlib_mmr_bag_peaks_loop: pick 5 read_mem 5 place 10 hash recurse_or_return");
  // The loop is part of the snippet's own code, which leaves PopCount as the single import; the
  // next check recognises it by its label, the first instruction.
  ASSERT_EQ(library.all_external_dependencies().size(), 1u);
  EXPECT_EQ(library.all_external_dependencies()[0][0],
            assembly::parse("oasmlib_arithmetic_u64_popcount:")[0]);
  // One pointer word goes in and a digest of five words comes out.
  EXPECT_EQ(BagPeaks().stack_diff(), 4);
  EXPECT_TRUE(BagPeaks().sign_offs().empty());
}

// The accumulator's field-element encoding in memory gives the host's bagged digest.
TEST(BagPeaks, EqualsHostBagging) {
  std::mt19937_64 rng(110);
  // A count of 0 has no peaks, so the loop must be skipped. 13 is binary 1101 and gives three
  // peaks, 2^32 + 1 has one set bit in each limb, 2^63 has its only bit in the high limb, and the
  // all-ones count gives 64 peaks.
  for (const uint64_t leaf_count :
       {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{5}, uint64_t{13},
        (uint64_t{1} << 32) + 1, uint64_t{1} << 63, ~uint64_t{0}}) {
    SCOPED_TRACE(testing::Message() << "leaf_count=" << leaf_count);
    // The snippet asserts that the peak count equals the number of set bits, so valid input needs
    // exactly popcount peaks.
    const MmrAccumulator mmra =
        random_accumulator(rng, leaf_count, static_cast<size_t>(std::popcount(leaf_count)));
    auto state = bag(lumera::math::encode(mmra));
    ASSERT_TRUE(state.has_value()) << state.error().to_string();
    std::vector<BFieldElement> expected;
    test_support::push_digest(expected, mmra.bag_peaks());
    EXPECT_EQ(test_support::outputs(*state), expected);
  }
}

TEST(BagPeaks, RejectsAPeakCountOffTheLeafCountOrABadSizeIndicator) {
  std::mt19937_64 rng(560);
  struct Case {
    const char* what;
    std::vector<BFieldElement> words;
    std::optional<__int128> error_id;  // absent: the VM's u32 check
  };
  std::vector<Case> cases;
  // Leaf count 3 has two set bits, so 0, 1 and 3 peaks all miss the required number.
  for (const size_t num_peaks : {0, 1, 3}) {
    cases.push_back({"leaf count 3, wrong peak count",
                     lumera::math::encode(random_accumulator(rng, 3, num_peaks)), 560});
  }
  // Leaf count 5 is binary 101 and matches two peaks, which leaves the size indicator in word 0 as
  // the only thing wrong.
  std::vector<BFieldElement> words = lumera::math::encode(random_accumulator(rng, 5, 2));
  // The bound is strict, so 2^28 is the smallest value refused with id 183.
  words[0] = BFieldElement(uint64_t{1} << 28);
  cases.push_back({"size indicator 2^28", words, 183});
  // The case above holds its own copy of the words, so changing word 0 again does not affect it.
  words[0] = BFieldElement(uint64_t{1} << 32);
  cases.push_back({"size indicator not u32", words, std::nullopt});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = bag(c.words);
    ASSERT_FALSE(state.has_value());
    // When no id is expected, this also requires that the failure was not an assertion with an id.
    EXPECT_EQ(test_support::failed_assertion_id(state.error()), c.error_id)
        << state.error().to_string();
    if (!c.error_id) {
      EXPECT_TRUE(state.error().source.holds<orvik_isa::instruction::OpStackError>());
    }
  }
}

}  // namespace
}  // namespace oasm_lib::mmr
