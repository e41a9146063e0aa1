#include "oasm_lib/hashing/algebraic_hasher/sample_indices.h"

#include <gtest/gtest.h>

#include <random>

#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::hashing::algebraic_hasher {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using orvik_isa::instruction::OpStackError;

// New hands the first page to the list.
const BFieldElement kList(memory::MEMORY_PAGE_WORDS);

Tip5 random_sponge(std::mt19937_64& rng) {
  Tip5 sponge;
  for (BFieldElement& word : sponge.state) word = lumera::math::sample_bfield_element(rng);
  return sponge;
}

struct Sampled {
  std::vector<uint64_t> indices;
  Tip5 sponge;
};

// Runs the snippet on `sponge`; the list it returns and the sponge it leaves.
Sampled sample_on_vm(const Tip5& sponge, uint32_t number, uint32_t upper_bound) {
  RunSetup setup;
  setup.stack = {BFieldElement(number), BFieldElement(upper_bound)};
  setup.sponge = sponge;
  auto state = run(SampleIndices().link_for_isolated_run(), std::move(setup));
  EXPECT_TRUE(state.has_value()) << describe(state);
  if (!state.has_value()) return {};
  EXPECT_EQ(outputs(*state), Words{kList});
  EXPECT_EQ(peek(*state, kList), BFieldElement(number));
  Sampled sampled{{}, state->sponge.value_or(Tip5{})};
  for (const Words& element : read_list(*state, kList, number, 1)) {
    sampled.indices.push_back(element[0].value());
  }
  return sampled;
}

void expect_like_the_host(Tip5 sponge, uint32_t number, uint32_t upper_bound) {
  const Sampled vm = sample_on_vm(sponge, number, upper_bound);
  const std::vector<uint32_t> host = sponge.sample_indices(upper_bound, number);
  EXPECT_EQ(vm.indices, std::vector<uint64_t>(host.begin(), host.end()));
  EXPECT_EQ(vm.sponge.state, sponge.state);
}

TEST(SampleIndices, EqualsTheHostForPowerOfTwoBounds) {
  std::mt19937_64 rng(108);
  for (const uint32_t upper_bound : {1u, 2u, 1u << 10, 1u << 20, 1u << 31}) {
    for (const uint32_t number : {0u, 1u, 3u, 9u, 10u, 11u, 25u}) {
      SCOPED_TRACE(testing::Message() << "upper_bound=" << upper_bound << " number=" << number);
      expect_like_the_host(random_sponge(rng), number, upper_bound);
    }
  }
}

TEST(SampleIndices, SkipsSqueezedWordsEqualToMinusOne) {
  struct Case {
    std::vector<size_t> minus_one_at;  // rate words set to p − 1 before the first squeeze
    uint32_t number;
  };
  const Case kCases[] = {
      {{0}, 3},  // the first word is skipped; words 1 … 3 give the indices
      {{1}, 3},
      {{9}, 10},  // the tenth index comes from the second squeeze
      {{0, 4, 9}, 10},
      {{5}, 3},                             // after the indices are complete: dropped either way
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2},  // a whole squeeze without an index
  };
  std::mt19937_64 rng(1080);
  for (const Case& c : kCases) {
    for (const uint32_t upper_bound : {1u << 8, 1u << 31}) {
      SCOPED_TRACE(testing::Message() << "first minus one at " << c.minus_one_at.front()
                                      << " number=" << c.number << " bound=" << upper_bound);
      Tip5 sponge = random_sponge(rng);
      for (const size_t word : c.minus_one_at) sponge.state[word] = BFieldElement(kP - 1);
      expect_like_the_host(sponge, c.number, upper_bound);
    }
  }
}

TEST(SampleIndices, WordsNearTheModulusGiveTheirLowHalf) {
  std::mt19937_64 rng(10800);
  Tip5 sponge = random_sponge(rng);
  // p − 2 = 0xFFFFFFFE_FFFFFFFF is accepted (only p − 1 is skipped); then 2^32 − 1 and 2^32.
  sponge.state[0] = BFieldElement(kP - 2);
  sponge.state[1] = BFieldElement((uint64_t{1} << 32) - 1);
  sponge.state[2] = BFieldElement(uint64_t{1} << 32);
  sponge.state[3] = BFieldElement(kP - 1);
  const Sampled vm = sample_on_vm(sponge, 3, 1u << 31);
  EXPECT_EQ(vm.indices, (std::vector<uint64_t>{(kP - 2) & 0x7fff'ffff, 0x7fff'ffff, 0}));
  expect_like_the_host(sponge, 3, 1u << 31);
}

TEST(SampleIndices, OtherBoundsMaskInsteadOfReducing) {
  // The caller passes powers of two; any other bound keeps only the bits of bound − 1.
  std::mt19937_64 rng(10801);
  const Tip5 sponge = random_sponge(rng);
  const Sampled vm = sample_on_vm(sponge, 10, 6);
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(testing::Message() << "index " << i);
    EXPECT_EQ(vm.indices[i], (sponge.state[i].value() & 0xffff'ffff) & 5);
  }
}

TEST(SampleIndices, RunTimeFailures) {
  std::mt19937_64 rng(10802);
  // Bound 0: the mask p − 1 is no u32, so `and` fails at the first accepted word.
  RunSetup setup;
  setup.stack = {BFieldElement(1), BFieldElement(0)};
  setup.sponge = random_sponge(rng);
  auto state = run(SampleIndices().link_for_isolated_run(), setup);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().source,
            InstructionError(OpStackError::failed_u32_conversion(BFieldElement(kP - 1))));
  // ... but nothing is drawn for number 0.
  setup.stack = {BFieldElement(0), BFieldElement(0)};
  state = run(SampleIndices().link_for_isolated_run(), setup);
  ASSERT_TRUE(state.has_value()) << describe(state);
  EXPECT_EQ(state->sponge->state, setup.sponge->state);

  // No sponge_init before.
  setup.stack = {BFieldElement(1), BFieldElement(16)};
  setup.sponge.reset();
  state = run(SampleIndices().link_for_isolated_run(), std::move(setup));
  ASSERT_FALSE(state.has_value());
  EXPECT_TRUE(state.error().source.holds<InstructionError::SpongeNotInitialized>());
}

TEST(SampleIndices, ImportsTheListSnippets) {
  library::Library library;
  EXPECT_EQ(library.import(SampleIndices()), "oasmlib_hashing_algebraic_hasher_sample_indices");
  std::vector<std::string> labels;
  for (const auto& body : library.all_external_dependencies()) {
    labels.push_back(assembly::render(body.front()));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "oasmlib_hashing_algebraic_hasher_sample_indices:",
                        "oasmlib_list_length:",
                        "oasmlib_list_new:",
                        "oasmlib_list_push___u32:",
                        "oasmlib_memory_dyn_malloc:",
                    }));
  EXPECT_EQ(SampleIndices().stack_diff(), -1);
  EXPECT_TRUE(SampleIndices().sign_offs().empty());
}

}  // namespace
}  // namespace oasm_lib::hashing::algebraic_hasher
