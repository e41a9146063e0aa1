/*
 * Runs the real FRI prover on codewords of known degree and replays its items through verify_fri.
 * Codewords just under the degree bound must be accepted with the prover's own query indices,
 * while codewords at the bound and runs with one altered item must be rejected. prove() and
 * replay() belong together: the first puts an extra root ahead of the FRI items and the second
 * reads it off again, so both transcripts reach FRI in the same state.
 */
#include "orvik_vm/testing/verifier/fri_verifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "lumera/math/polynomial.h"
#include "orvik_vm/fri/fri.h"
#include "orvik_vm/fri/testing/low_degree_codeword.h"

namespace orvik_vm::testing::verifier {
namespace {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::FriLastPolynomial;
using proof_item::FriQueryResponse;
using proof_item::ProofItem;

FriParameters parameters_for(uint64_t length) {
  // The length has to be one from_length accepts, as its result is used directly. With expansion
  // factor 4 and 80 checks, lengths 512, 1024, 2048 and 4096 fold 0, 1, 2 and 3 times, and each
  // ends in a last codeword of 512 values.
  const auto domain = ArithmeticDomain::from_length(length)->at_offset(BFieldElement(7));
  return {domain, 4, 80};
}

// The FRI prover's run on `codeword`, after one root absorbed as in a proof.
struct FriRun {
  std::vector<std::size_t> indices;
  std::vector<ProofItem> items;  // the leading root, then FRI's items
};

FriRun prove(const FriParameters& parameters, std::vector<XFieldElement> codeword) {
  const auto fri = fri::Fri::try_new(parameters.domain, parameters.expansion_factor,
                                     parameters.collinearity_check_count);
  EXPECT_TRUE(fri.has_value());
  proof_stream::ProofStream stream;
  stream.enqueue({CommitmentRoot{lumera::tip5::Digest{{BFieldElement(5)}}}});
  auto indices = fri->prove(std::move(codeword), stream);
  EXPECT_TRUE(indices.has_value());
  return {indices.value_or(std::vector<std::size_t>{}), std::move(stream.items)};
}

tl::expected<FriOpening, Rejection> replay(const FriParameters& parameters,
                                           const std::vector<ProofItem>& items) {
  Transcript transcript(items);
  (void)transcript.next<CommitmentRoot>(true);
  auto opening = verify_fri(parameters, transcript);
  // verify_fri does not look past its own items, so leftovers are turned into a rejection here.
  if (opening && !transcript.at_end()) return tl::unexpected(Rejection("items left"));
  return opening;
}

TEST(FriVerifier, AcceptsTheProversRunsOnLowDegreeCodewords) {
  std::mt19937_64 rng(11);
  for (const uint64_t length : {512u, 1024u, 4096u}) {
    SCOPED_TRACE(length);
    const FriParameters parameters = parameters_for(length);
    // length / 4 - 1 is the highest degree allowed. For 4096 that is 1023, which three foldings
    // bring to 511, 255 and 127, exactly the limit for the last polynomial.
    const auto codeword = fri::testing::low_degree_codeword(parameters.domain, length / 4 - 1, rng);
    const FriRun run = prove(parameters, codeword);
    const auto opening = replay(parameters, run.items);
    ASSERT_TRUE(opening.has_value()) << opening.error();
    // The verifier derives the prover's query indices and reads the codeword's values there.
    EXPECT_EQ(opening->indices, run.indices);
    for (std::size_t j = 0; j < opening->indices.size(); ++j) {
      EXPECT_EQ(opening->values[j], codeword[opening->indices[j]]);
    }
  }
}

TEST(FriVerifier, RejectsADegreeAtTheBound) {
  std::mt19937_64 rng(12);
  for (const uint64_t length : {512u, 2048u}) {
    SCOPED_TRACE(length);
    const FriParameters parameters = parameters_for(length);
    const FriRun run =
        prove(parameters, fri::testing::low_degree_codeword(parameters.domain, length / 4, rng));
    EXPECT_FALSE(replay(parameters, run.items).has_value());
  }
}

// One element changed in each kind of FRI item, at every place it occurs, is rejected.
TEST(FriVerifier, RejectsEveryChangedItem) {
  std::mt19937_64 rng(13);
  const FriParameters parameters = parameters_for(2048);  // two folding rounds
  // Degree 300 folds to 150 and then 75, so the last polynomial has a coefficient 3 to change.
  const FriRun run =
      prove(parameters, fri::testing::low_degree_codeword(parameters.domain, 300, rng));
  // The unchanged run must pass first, or the rejections below would show nothing.
  ASSERT_TRUE(replay(parameters, run.items).has_value());
  const XFieldElement one = XFieldElement::one();
  struct Change {
    const char* what;
    // Must name the same alternative that apply reads with std::get, which throws on a mismatch.
    std::size_t kind;  // the payload index of the items it applies to
    std::function<void(ProofItem&)> apply;
  };
  const std::vector<Change> changes = {
      {"root", 0,
       [](ProofItem& i) {
         std::get<CommitmentRoot>(i.payload).root.values[1] += BFieldElement(1);
       }},
      {"last codeword", 9,
       [&](ProofItem& i) { std::get<FriLastCodeword>(i.payload).values[77] += one; }},
      {"last polynomial", 10,
       [&](ProofItem& i) {
         std::get<FriLastPolynomial>(i.payload).polynomial.mutable_coefficients()[3] += one;
       }},
      {"revealed leaf", 11,
       [&](ProofItem& i) { std::get<FriQueryResponse>(i.payload).revealed_leaves[40] += one; }},
      {"auth digest", 11,
       [](ProofItem& i) {
         std::get<FriQueryResponse>(i.payload).auth_structure[9].values[0] += BFieldElement(1);
       }},
  };
  for (const Change& change : changes) {
    std::size_t changed = 0;
    // Starts at 1 because item 0 is the extra root from prove(), not one of FRI's.
    for (std::size_t at = 1; at < run.items.size(); ++at) {
      if (run.items[at].payload.index() != change.kind) continue;
      // A new copy for each place keeps it to one change per replay. With two folding rounds there
      // are three roots and three query responses to go through.
      std::vector<ProofItem> items = run.items;
      change.apply(items[at]);
      ++changed;
      EXPECT_FALSE(replay(parameters, items).has_value()) << change.what << " at item " << at;
    }
    // Catches a kind number that matches no item, for which the loop would pass without testing
    // anything.
    EXPECT_GT(changed, 0u) << change.what;
  }
}

}  // namespace
}  // namespace orvik_vm::testing::verifier
