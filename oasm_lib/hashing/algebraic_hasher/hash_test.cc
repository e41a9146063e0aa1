// HashVarlen and HashStaticSize: listings, and their digests against the host's hash.
#include <gtest/gtest.h>

#include <random>

#include "oasm_lib/hashing/algebraic_hasher/hash_static_size.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::hashing::algebraic_hasher {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using orvik_isa::instruction::OpStackError;

// Renders the first instruction of each body the library lists, which is its label with the
// trailing colon. The tests compare the whole vector, so an extra, absent or reordered dependency
// fails them.
std::vector<std::string> stored_labels(const library::Library& library) {
  std::vector<std::string> labels;
  for (const auto& body : library.all_external_dependencies()) {
    labels.push_back(assembly::render(body.front()));
  }
  return labels;
}

TEST(HashVarlen, ListingAndDependency) {
  library::Library library;
  // Calling code() directly stores what the snippet imports but not the snippet itself, so the
  // label check below expects the absorb routine alone.
  EXPECT_EQ(HashVarlen().code(library),
            assembly::parse("oasmlib_hashing_algebraic_hasher_hash_varlen: sponge_init "
                            "call oasmlib_hashing_absorb_multiple sponge_squeeze pick 9 pick 9 "
                            "pick 9 pick 9 pick 9 pop 5 return"));
  EXPECT_EQ(stored_labels(library), std::vector<std::string>{"oasmlib_hashing_absorb_multiple:"});
  // Two words go in, address and length, and five digest words come out: 5 − 2 = 3.
  EXPECT_EQ(HashVarlen().stack_diff(), 3);
  EXPECT_EQ(HashVarlen().sign_offs().size(), 1u);
}

// The size is part of the snippet's label and of the label of the absorb routine it calls, so each
// size gets a fresh library that must end up with one dependency.
TEST(HashStaticSize, ListingsAndDependencies) {
  for (const uint64_t size : {0, 1, 4, 49}) {
    const HashStaticSize hash(size);
    const std::string n = std::to_string(size);
    SCOPED_TRACE(hash.entrypoint());
    EXPECT_EQ(hash.entrypoint(), "oasmlib_hashing_algebraic_hasher_hash_static_size_" + n);
    library::Library library;
    // After the squeeze, words w0 … w9 lie above the advanced address, w0 on top. Four pairs of
    // swap 6, pop 1 drop w6 … w9 and tuck w0 … w3 beneath; the last swap 6 exchanges w4 with the
    // address, and swap 1, pop 1 removes w5. The address ends on top of w0 … w4.
    EXPECT_EQ(hash.code(library),
              assembly::parse(hash.entrypoint() + ": sponge_init call " +
                              "oasmlib_hashing_absorb_multiple_static_size_" + n +
                              " sponge_squeeze swap 6 pop 1 swap 6 pop 1 swap 6 pop 1 swap 6 "
                              "pop 1 swap 6 swap 1 pop 1 return"));
    EXPECT_EQ(stored_labels(library),
              std::vector<std::string>{"oasmlib_hashing_absorb_multiple_static_size_" + n + ":"});
    // One address goes in; five digest words and the advanced address come out: 6 − 1 = 5.
    EXPECT_EQ(hash.stack_diff(), 5);
    EXPECT_TRUE(hash.sign_offs().empty());
  }
}

TEST(HashStaticSize, OneBodyPerLabel) {
  library::Library library;
  EXPECT_EQ(library.import(HashStaticSize(4)),
            "oasmlib_hashing_algebraic_hasher_hash_static_size_4");
  EXPECT_EQ(library.import(HashStaticSize(4)),
            "oasmlib_hashing_algebraic_hasher_hash_static_size_4");
  EXPECT_EQ(library.import(HashStaticSize(49)),
            "oasmlib_hashing_algebraic_hasher_hash_static_size_49");
  EXPECT_EQ(library.import(HashVarlen()), "oasmlib_hashing_algebraic_hasher_hash_varlen");
  // Four imports leave six bodies: three hashers and the absorb routine each of them calls. The
  // order is by label, not by import, so the absorb routine of the hasher imported last comes
  // first.
  EXPECT_EQ(stored_labels(library), (std::vector<std::string>{
                                        "oasmlib_hashing_absorb_multiple:",
                                        "oasmlib_hashing_absorb_multiple_static_size_4:",
                                        "oasmlib_hashing_absorb_multiple_static_size_49:",
                                        "oasmlib_hashing_algebraic_hasher_hash_static_size_4:",
                                        "oasmlib_hashing_algebraic_hasher_hash_static_size_49:",
                                        "oasmlib_hashing_algebraic_hasher_hash_varlen:",
                                    }));
}

Words random_words(uint64_t length, std::mt19937_64& rng) {
  Words words;
  for (uint64_t i = 0; i < length; ++i) words.push_back(lumera::math::sample_bfield_element(rng));
  return words;
}

// For an empty run the extra word lands on `address` itself, so even length 0 would show a word
// wrongly absorbed.
Ram ram_holding(BFieldElement address, const Words& words) {
  Ram ram;
  for (uint64_t i = 0; i < words.size(); ++i) ram[address + BFieldElement(i)] = words[i];
  // A word past the run must not enter the hash.
  ram[address + BFieldElement(words.size())] = BFieldElement(77);
  return ram;
}

TEST(HashVarlen, BothHashersEqualTheHostHash) {
  std::mt19937_64 rng(14);
  std::vector<uint64_t> lengths;
  // Tip5 absorbs ten words at a time, so 0 … 35 meets each remainder of ten at least three times,
  // behind up to three full blocks; 49 adds four blocks and nine words.
  for (uint64_t n = 0; n <= 35; ++n) lengths.push_back(n);
  lengths.push_back(49);
  // Page 0 as the witness objects use it, and a dynamic page.
  const BFieldElement addresses[] = {BFieldElement(3), BFieldElement(memory::MEMORY_PAGE_WORDS)};
  // The length is an operand here, so one linked program serves all lengths; the static hasher
  // must be linked again for each size.
  const std::vector<LabelledInstruction> varlen = HashVarlen().link_for_isolated_run();
  for (const uint64_t n : lengths) {
    const BFieldElement address = addresses[n % 2];
    SCOPED_TRACE(testing::Message() << "length=" << n << " address=" << address.value());
    const Words words = random_words(n, rng);
    const Words digest = digest_words(Tip5::hash_varlen(words));

    RunSetup setup;
    setup.ram = ram_holding(address, words);
    setup.stack = {address, BFieldElement(n)};
    auto state = run(varlen, setup);
    ASSERT_TRUE(state.has_value()) << describe(state);
    EXPECT_EQ(outputs(*state), digest);

    setup.stack = {address};
    state = run(HashStaticSize(n).link_for_isolated_run(), std::move(setup));
    ASSERT_TRUE(state.has_value()) << describe(state);
    // The static hasher also returns the address just past the run, above the digest: address 3
    // with n = 4 gives 7.
    Words expected = digest;
    expected.push_back(address + BFieldElement(n));
    EXPECT_EQ(outputs(*state), expected);
  }
}

// The expected digest is a literal, not the host's result, so a change that altered the host hash
// and the VM alike would still show up here.
TEST(HashVarlen, SixZerosGiveTheKnownDigest) {
  const Words known = digest_words(
      Digest{{BFieldElement(15040915593526618610ull), BFieldElement(1389656621489279530ull),
              BFieldElement(12213242617461884841ull), BFieldElement(8183490186302146111ull),
              BFieldElement(14174180317182690025ull)}});
  // Memory never written reads as zero.
  const BFieldElement address(2 * memory::MEMORY_PAGE_WORDS);
  RunSetup setup;
  setup.stack = {address, BFieldElement(6)};
  auto state = run(HashVarlen().link_for_isolated_run(), setup);
  ASSERT_TRUE(state.has_value()) << describe(state);
  EXPECT_EQ(outputs(*state), known);

  setup.stack = {address};
  state = run(HashStaticSize(6).link_for_isolated_run(), std::move(setup));
  ASSERT_TRUE(state.has_value()) << describe(state);
  Words expected = known;
  expected.push_back(address + BFieldElement(6));
  EXPECT_EQ(outputs(*state), expected);
}

TEST(HashVarlen, ALengthThatIsNoU32FailsTheDivision) {
  // The smallest value that is no u32, yet still a valid field element.
  const BFieldElement length(uint64_t{1} << 32);
  RunSetup setup;
  setup.stack = {BFieldElement(0), length};
  auto state = run(HashVarlen().link_for_isolated_run(), std::move(setup));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().source, InstructionError(OpStackError::failed_u32_conversion(length)));
}

}  // namespace
}  // namespace oasm_lib::hashing::algebraic_hasher
