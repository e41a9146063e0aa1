/*
 * Checks the snippet's listing, then compares what it leaves on the VM stack with the same nested
 * Tip5 hash computed on the host. The inputs come from a seeded generator, so a failing round can
 * be repeated.
 */
#include "oasm_lib/veltor/mutator_set/commit.h"

#include <gtest/gtest.h>

#include <random>

#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::veltor::mutator_set {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)

Digest random_digest(std::mt19937_64& rng) {
  Digest digest;
  for (BFieldElement& word : digest.values) word = lumera::math::sample_bfield_element(rng);
  return digest;
}

// Appends the digests in the declared input order, which leaves item last, where the first hash
// takes it.
Words commit_on_vm(const Digest& receiver_digest, const Digest& sender_randomness,
                   const Digest& item) {
  RunSetup setup;
  for (const Digest* d : {&receiver_digest, &sender_randomness, &item}) {
    const Words words = digest_words(*d);
    setup.stack.insert(setup.stack.end(), words.begin(), words.end());
  }
  auto state = run(Commit().link_for_isolated_run(), std::move(setup));
  EXPECT_TRUE(state.has_value()) << describe(state);
  // A failed run gives empty Words. That alone would satisfy the EXPECT_NE below, so the
  // expectation on state is what reports it.
  return state.has_value() ? outputs(*state) : Words{};
}

TEST(Commit, Listing) {
  library::Library library;
  const auto expected = assembly::parse("oasmlib_veltor_mutator_set_commit: hash hash return");
  EXPECT_EQ(Commit().code(library), expected);
  // The second call on the same library must give the same listing, so generating code leaves
  // nothing behind that alters it.
  EXPECT_EQ(Commit().code(library), expected);
  EXPECT_TRUE(library.all_external_dependencies().empty());
  // Three digests of five words go in and one comes out: 5 - 15 = -10.
  EXPECT_EQ(Commit().stack_diff(), -10);
  EXPECT_EQ(Commit().sign_offs().size(), 1u);
}

TEST(Commit, EqualsTheHostCommitment) {
  std::mt19937_64 rng(111);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Digest receiver_digest = random_digest(rng);
    const Digest sender_randomness = random_digest(rng);
    // The item is the hash of a UTXO's encoding.
    const Digest item = Tip5::hash_varlen(Words{BFieldElement(round), BFieldElement(kP - 1)});
    const Digest host = Tip5::hash_pair(Tip5::hash_pair(item, sender_randomness), receiver_digest);
    EXPECT_EQ(commit_on_vm(receiver_digest, sender_randomness, item), digest_words(host));
    // The hash is ordered: swapped operands commit to something else.
    EXPECT_NE(commit_on_vm(sender_randomness, receiver_digest, item), digest_words(host));
  }
}

}  // namespace
}  // namespace oasm_lib::veltor::mutator_set
