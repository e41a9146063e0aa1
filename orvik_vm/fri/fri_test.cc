/*
 * Tests FRI proving from set-up to finished transcript. Most proving tests make a codeword, run
 * the prover on a stream that has already absorbed an item, and hand the resulting items, with the
 * sponge states from before and after, to a verifier written here. That verifier repeats the
 * prover's sponge steps in the same order and returns an empty string or the name of the first
 * check that failed, so tests can assert where a bad proof is caught. The other tests cover round
 * counts, parameter errors, folding, determinism across pool sizes, and tree failures.
 */
#include "orvik_vm/fri/fri.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/fri/testing/low_degree_codeword.h"
#include "orvik_vm/proof/proof.h"

namespace orvik_vm::fri {
namespace {

using error::ProvingError;
using lumera::math::Polynomial;
using lumera::tip5::Tip5;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::FriLastPolynomial;
using proof_item::FriQueryResponse;
using proof_item::ProofItem;
using proof_item::ProofItemKind;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// ---------------------------------------------------------------------------------------------
// A verifier written for the tests, from the transcript alone: it replays the sponge, checks
// every authentication structure against its round's root and every revealed pair against the
// next round's value by the collinearity of f(x), f(-x) and the folded value, and the last
// codeword against its root, its polynomial and the degree bound.

// The root that `leafs` at `indices` (repeats allowed) and the authentication structure
// determine, or none when the structure does not fit the indices.
std::optional<Digest> root_from_authentication_structure(std::size_t num_leafs,
                                                         std::span<const std::size_t> indices,
                                                         std::span<const XFieldElement> leafs,
                                                         std::span<const Digest> auth) {
  // Nodes are numbered as in a heap: the root is 1, the children of n are 2n and 2n + 1, and leaf
  // i is num_leafs + i. With 8 leaves, leaf 3 is node 11.
  std::map<std::size_t, Digest> known;
  std::set<std::size_t> on_paths;
  for (std::size_t q = 0; q < indices.size(); ++q) {
    if (indices[q] >= num_leafs) return std::nullopt;
    const std::size_t node = num_leafs + indices[q];
    const auto [it, inserted] = known.emplace(node, codeword_leaf(leafs[q]));
    // A repeated index must bring the same leaf each time. The map keeps the first one, so a
    // differing repeat would otherwise go unnoticed.
    if (!inserted && it->second != codeword_leaf(leafs[q])) return std::nullopt;
    // Stops short of the root, which has no sibling.
    for (std::size_t n = node; n > 1; n /= 2) on_paths.insert(n);
  }
  // The siblings that no path passes through have to come from the structure, in descending node
  // order. With 8 leaves and the single index 3, the path is 11, 5, 2 and the structure holds
  // nodes 10, 4, 3.
  std::set<std::size_t, std::greater<>> needed;
  for (const std::size_t n : on_paths) {
    if (!on_paths.contains(n ^ 1)) needed.insert(n ^ 1);
  }
  // An exact match is required, so a structure with surplus digests is refused as well as one that
  // is too short.
  if (needed.size() != auth.size()) return std::nullopt;
  std::size_t k = 0;
  for (const std::size_t n : needed) known.emplace(n, auth[k++]);
  // Repeatedly replaces the highest-numbered node and its sibling by their parent until only node
  // 1 is left. Going from the highest number down finishes a layer before the one above it is
  // touched.
  while (known.size() > 1 || known.begin()->first != 1) {
    // The binding copies the pair, so node and digest remain valid after the entries are erased
    // below.
    const auto [node, digest] = *known.rbegin();
    if (node < 2) return std::nullopt;
    const auto sibling = known.find(node ^ 1);
    if (sibling == known.end()) return std::nullopt;
    // An even node is a left child and is hashed first. Nodes 10 and 11 thus combine into node 5
    // as hash_pair(10, 11), whichever of them was picked up.
    const Digest parent = (node % 2 == 0) ? Tip5::hash_pair(digest, sibling->second)
                                          : Tip5::hash_pair(sibling->second, digest);
    known.erase(sibling);
    known.erase(node);
    const auto [it, inserted] = known.emplace(node / 2, parent);
    if (!inserted && it->second != parent) return std::nullopt;
  }
  return known.begin()->second;
}

// Checks the items of one FRI run, which the prover enqueued on a stream whose sponge was
// `sponge_before` and which then ended with `sponge_after`. Returns "" or what failed.
std::string verify(const Fri& fri, Tip5 sponge_before, const Tip5& sponge_after,
                   std::span<const ProofItem> items, std::span<const std::size_t> returned) {
  // A run leaves rounds + 1 roots, the last codeword, its polynomial and rounds + 1 query
  // responses. For 2 rounds that is 8 items: roots at 0 to 2, codeword at 3, polynomial at 4 and
  // responses at 5 to 7.
  const std::size_t rounds = fri.num_rounds();
  if (items.size() != 2 * rounds + 4) return "item count";
  // Only the sponge of this stream matters; no items are enqueued on it.
  proof_stream::ProofStream replay;
  replay.sponge = sponge_before;

  std::vector<Digest> roots;
  std::vector<XFieldElement> challenges;
  for (std::size_t r = 0; r <= rounds; ++r) {
    const auto* root = std::get_if<CommitmentRoot>(&items[r].payload);
    if (root == nullptr) return "root expected";
    // Sampled before root r is absorbed, as in the prover's commit loop; swapping the two steps
    // would give different challenges. The scalar drawn here lands in challenges[r - 1], so
    // challenges[r] is the one that folds round r.
    if (r > 0) challenges.push_back(replay.sample_scalars(1)[0]);
    replay.alter_fiat_shamir_state_with(items[r]);
    roots.push_back(root->root);
  }
  const auto* last = std::get_if<FriLastCodeword>(&items[rounds + 1].payload);
  const auto* polynomial = std::get_if<FriLastPolynomial>(&items[rounds + 2].payload);
  if (last == nullptr || polynomial == nullptr) return "last codeword and polynomial expected";
  // Nothing has been absorbed for the last codeword and polynomial. The replay can match the
  // prover only if enqueuing them leaves the sponge unchanged.
  const auto indices32 = replay.sample_indices(fri.domain.length, fri.collinearity_check_count);
  const std::vector<std::size_t> a_indices(indices32.begin(), indices32.end());
  // The form with four iterators also compares lengths, so missing or surplus indices are caught.
  if (!std::equal(a_indices.begin(), a_indices.end(), returned.begin(), returned.end())) {
    return "returned indices";
  }
  (void)replay.sample_scalars(1);
  // Compared after the final squeeze, so an additional or omitted sampling step on the prover's
  // side shows up here even when the indices agree.
  if (replay.sponge.state != sponge_after.state) return "transcript";

  // The last codeword: its root, its interpolant on the subgroup of its length, its degree.
  std::vector<Digest> last_leafs;
  for (const auto& v : last->values) last_leafs.push_back(codeword_leaf(v));
  // Built by the sequential constructor, while the prover uses the parallel one that writes leaves
  // in place, so the two ways of building a tree are checked against each other.
  const auto last_tree = MerkleTree::sequential_new(last_leafs);
  if (!last_tree || last_tree->root() != roots.back()) return "last codeword root";
  // Dereferenced without a check because the tree above has already accepted this number of values
  // as leaves.
  const auto subgroup = *ArithmeticDomain::from_length(last->values.size());
  const auto points = subgroup.domain_values();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (polynomial->polynomial.evaluate(XFieldElement(points[i])) != last->values[i]) {
      return "last polynomial";
    }
  }
  // With 512 values and factor 4 the degree must be below 128. Since each fold halves the degree
  // bound along with the length, this ratio stands for the bound on the first codeword.
  if (polynomial->polynomial.degree() >=
      static_cast<int64_t>(last->values.size() / fri.expansion_factor)) {
    return "last polynomial degree";
  }

  // Round 0 at the a-indices, then every round but the last at the b-indices.
  const auto response_at = [&](std::size_t k) {
    // Skips the rounds + 1 roots and the two items of the last codeword. Response 0 opens round 0
    // at the sampled indices, and response r + 1 opens round r at their partners.
    return std::get_if<FriQueryResponse>(&items[rounds + 3 + k].payload);
  };
  const auto* first = response_at(0);
  if (first == nullptr) return "query response expected";
  // The result is an optional, and an empty one never equals a root, so a structure that does not
  // fit the indices fails here too.
  if (root_from_authentication_structure(fri.domain.length, a_indices, first->revealed_leaves,
                                         first->auth_structure) != roots[0]) {
    return "authentication of round 0 at the a-indices";
  }
  // Holds each query's value in the current round. It starts with the revealed leaves and is
  // overwritten with the folded value round after round, so later rounds need no response for it.
  std::vector<XFieldElement> a_values = first->revealed_leaves;
  ArithmeticDomain domain = fri.domain;
  const BFieldElement one_half = BFieldElement(2).inverse();
  for (std::size_t r = 0; r < rounds; ++r) {
    const auto* response = response_at(r + 1);
    if (response == nullptr) return "query response expected";
    const std::size_t n = domain.length;
    std::vector<std::size_t> b_indices;
    for (const std::size_t a : a_indices) b_indices.push_back((a + n / 2) % n);
    if (root_from_authentication_structure(n, b_indices, response->revealed_leaves,
                                           response->auth_structure) != roots[r]) {
      return "authentication of round " + std::to_string(r) + " at the b-indices";
    }
    // f(x) and f(-x) give f_E(x^2) + c f_O(x^2) = (f(x) + f(-x)) / 2 + c (f(x) - f(-x)) / 2x.
    for (std::size_t q = 0; q < a_indices.size(); ++q) {
      // The sampled index refers to round 0. Taken modulo n it gives the position in this round,
      // since halving the domain merges positions that lie n/2 apart.
      const BFieldElement x = domain.offset * domain.generator.mod_pow_u64(a_indices[q] % n);
      const XFieldElement fa = a_values[q];
      const XFieldElement fb = response->revealed_leaves[q];
      // Inverts x for each query and keeps the two halves of the formula apart, so it does not
      // share the running inverse that the prover's fold relies on.
      a_values[q] = (fa + fb) * one_half + challenges[r] * (fa - fb) * (one_half * x.inverse());
    }
    domain = *domain.halved();
  }
  for (std::size_t q = 0; q < a_indices.size(); ++q) {
    // Ties the folding chain to the codeword that was sent. Index 1500 ends up at position 1500
    // mod 512 = 476. With no rounds this compares the revealed leaves directly.
    if (a_values[q] != last->values[a_indices[q] % last->values.size()]) {
      return "folding into the last codeword";
    }
  }
  return "";
}

// ---------------------------------------------------------------------------------------------

Fri prover_fri(uint64_t domain_length) {
  // With factor 4 and 80 checks, a domain of 512 points or more is folded until 512 values are
  // left.
  const auto domain = ArithmeticDomain::from_length(domain_length)->at_offset(BFieldElement(7));
  return *Fri::try_new(domain, 4, 80);
}

// A stream whose sponge has already absorbed something, as in a proof.
proof_stream::ProofStream busy_stream() {
  proof_stream::ProofStream stream;
  stream.enqueue({CommitmentRoot{Digest{{BFieldElement(1), BFieldElement(2), BFieldElement(3),
                                         BFieldElement(4), BFieldElement(5)}}}});
  return stream;
}

// Keeps what the verifier needs from one run.
struct FriRun {
  std::vector<std::size_t> indices;
  proof_stream::ProofStream stream;
  Tip5 sponge_before;
  // Leaves out the one item that busy_stream enqueued. The span points into `stream`, so it must
  // not be used after the FriRun is gone or its stream has been moved away.
  std::span<const ProofItem> fri_items() const { return std::span(stream.items).subspan(1); }
};

FriRun run(const Fri& fri, std::vector<XFieldElement> codeword) {
  FriRun r{{}, busy_stream(), {}};
  // Copied after the first item was absorbed and before proving starts, which is the state the
  // replay has to begin from.
  r.sponge_before = r.stream.sponge;
  auto indices = fri.prove(std::move(codeword), r.stream);
  // A fatal assertion cannot be used in a function that returns a value. After a failure the
  // indices stay empty and the caller's own checks go on.
  EXPECT_TRUE(indices.has_value()) << indices.error();
  if (indices) r.indices = std::move(*indices);
  return r;
}

TEST(Fri, RoundCountsAndTheLastCodewordsLength) {
  struct Case {
    uint64_t domain_length;
    std::size_t rounds;
  };
  // For 2^26 points: 2^26 / 4 = 2^24, and 24 - 7 = 17 rounds. The 512-point domain has logarithm 7
  // for its 128 and so reaches 0 without clamping.
  const Case kCases[] = {{512, 0}, {1024, 1}, {2048, 2}, {uint64_t{1} << 26, 17}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.domain_length);
    const Fri fri = prover_fri(c.domain_length);
    EXPECT_EQ(fri.num_rounds(), c.rounds);
    EXPECT_EQ(c.domain_length >> c.rounds, 512u);
  }
  // The bound rounds up to a power of two; few checks allow more rounds, and a check count of
  // zero has no logarithm.
  const auto domain = ArithmeticDomain::from_length(64)->at_offset(BFieldElement(7));
  EXPECT_EQ(Fri::try_new(domain, 2, 4)->num_rounds(), 2u);  // log2(32) - 3
  EXPECT_EQ(Fri::try_new(domain, 2, 1)->num_rounds(), 4u);  // log2(32) - 1
  EXPECT_EQ(Fri::try_new(domain, 32, 1)->num_rounds(), 0u);
  EXPECT_THAT([&] { (void)Fri::try_new(domain, 2, 0)->num_rounds(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("logarithm")));
  // Filled directly, because try_new would refuse a factor of 128 on 64 points and num_rounds
  // would not be reached.
  const Fri unchecked{128, 80, domain};
  EXPECT_THAT([&] { (void)unchecked.num_rounds(); },
              ThrowsMessage<lumera::Panic>(
                  HasSubstr("assertion failed: self.domain.length >= self.expansion_factor")));
}

TEST(Fri, ParameterChecksInOrderAndTheirTexts) {
  using Kind = FriParameterError::Kind;
  const auto d512 = ArithmeticDomain::from_length(512)->at_offset(BFieldElement(7));
  struct Case {
    uint64_t factor;
    std::optional<Kind> error;
    const char* text;
  };
  // Covers both sides of each limit: 1 and 4, then 256 and 512. The factor 513 is both too large
  // and not a power of two, so it shows which check comes first.
  const Case kCases[] = {
      {0, Kind::kExpansionFactorBelowTwo, "the expansion factor must be greater than 1"},
      {1, Kind::kExpansionFactorBelowTwo, "the expansion factor must be greater than 1"},
      {3, Kind::kExpansionFactorNotPowerOfTwo, "the expansion factor must be a power of 2"},
      {6, Kind::kExpansionFactorNotPowerOfTwo, "the expansion factor must be a power of 2"},
      {4, std::nullopt, ""},
      {8, std::nullopt, ""},
      {256, std::nullopt, ""},
      {512, Kind::kExpansionFactorTooLarge,
       "the expansion factor must be smaller than the domain length"},
      {1024, Kind::kExpansionFactorTooLarge,
       "the expansion factor must be smaller than the domain length"},
      {513, Kind::kExpansionFactorNotPowerOfTwo, "the expansion factor must be a power of 2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.factor);
    const auto fri = Fri::try_new(d512, c.factor, 80);
    if (!c.error.has_value()) {
      ASSERT_TRUE(fri.has_value()) << fri.error();
      EXPECT_EQ(fri->domain, d512);
      EXPECT_EQ(fri->expansion_factor, c.factor);
      continue;
    }
    ASSERT_FALSE(fri.has_value());
    EXPECT_EQ(fri.error().kind, *c.error);
    // The prover shows it unchanged.
    EXPECT_EQ(ProvingError{fri.error()}.to_string(), c.text);
  }
}

TEST(Fri, TheProversSetUpChecksTheDomainFirst) {
  struct Case {
    uint64_t randomized_trace_length;
    uint64_t factor;
    const char* text;  // "" for success
  };
  // The expected texts show the order of the checks. A factor of 3 is reported through the domain
  // length 512 * 3 = 1536, while factors 1 and 0 get past the domain and fail in try_new. The 2^31
  // by 4 case stops at the missing root of unity for 2^33 points, before the size limit is looked
  // at.
  const Case kCases[] = {
      // A factor that is not a power of two makes a domain length without a root of unity.
      {512, 3, "the domain's length must be a power of 2 but was 1536"},
      {512, 6, "the domain's length must be a power of 2 but was 3072"},
      {512, 1, "the expansion factor must be greater than 1"},
      {512, 0, "the expansion factor must be greater than 1"},
      {512, 4, ""},
      {512, 8, ""},
      {uint64_t{1} << 31, 4, "the domain's length must be a power of 2 but was 8589934592"},
      // 2^32 points have a root of unity, but the query phase indexes at most 2^31.
      {uint64_t{1} << 30, 4, "the FRI domain must have at most 2^31 points but has 4294967296"},
      {uint64_t{1} << 31, 2, "the FRI domain must have at most 2^31 points but has 4294967296"},
      {uint64_t{1} << 29, 4, ""},
      // Length 1: the factor equals the domain's length.
      {1, 2, "the expansion factor must be smaller than the domain length"},
      {uint64_t{1} << 40, uint64_t{1} << 30,
       "the expansion factor must be smaller than the domain length"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.randomized_trace_length << " x " << c.factor);
    const auto fri = Fri::for_randomized_trace_length(c.randomized_trace_length, c.factor, 80);
    if (*c.text == '\0') {
      ASSERT_TRUE(fri.has_value()) << fri.error();
      EXPECT_EQ(fri->domain.length, c.randomized_trace_length * c.factor);
      EXPECT_EQ(fri->domain.offset, BFieldElement(7));
      continue;
    }
    ASSERT_FALSE(fri.has_value());
    EXPECT_EQ(ProvingError{fri.error()}.to_string(), c.text);
  }
  // The domain error stays what it is inside the FRI error.
  const auto three = Fri::for_randomized_trace_length(1, 3, 80);
  // Compares the whole error value, so both the kind and the length inside the wrapped domain
  // error must survive.
  EXPECT_EQ(three.error(),
            FriParameterError::from_domain(
                {error::ArithmeticDomainError::Kind::kPrimitiveRootNotSupported, 3}));
  EXPECT_EQ(ProvingError{three.error()}.to_string(),
            "the domain's length must be a power of 2 but was 3");
}

TEST(Fri, ALowDegreeCodewordPassesTheVerifier) {
  std::mt19937_64 rng(48);
  // These lengths give 0, 1 and 2 folding rounds, so the case without folding is covered too.
  for (const uint64_t length : {uint64_t{512}, uint64_t{1024}, uint64_t{2048}}) {
    SCOPED_TRACE(length);
    const Fri fri = prover_fri(length);
    // length / 4 - 1 is the highest degree within the bound. For 2048 points it is 511, which two
    // folds bring down to at most 127.
    const auto codeword =
        testing::low_degree_codeword(fri.domain, static_cast<int64_t>(length / 4) - 1, rng);
    const FriRun r = run(fri, codeword);
    const auto items = r.fri_items();
    ASSERT_EQ(items.size(), 2 * fri.num_rounds() + 4);
    EXPECT_EQ(verify(fri, r.sponge_before, r.stream.sponge, items, r.indices), "");
    EXPECT_EQ(r.indices.size(), 80u);

    // Kinds in order; only the roots changed the sponge on enqueue.
    std::vector<ProofItemKind> kinds;
    for (const auto& item : items) kinds.push_back(item.kind());
    std::vector<ProofItemKind> expected(fri.num_rounds() + 1, ProofItemKind::kCommitmentRoot);
    expected.push_back(ProofItemKind::kFriLastCodeword);
    expected.push_back(ProofItemKind::kFriLastPolynomial);
    expected.insert(expected.end(), fri.num_rounds() + 1, ProofItemKind::kFriQueryResponse);
    EXPECT_EQ(kinds, expected);

    const auto& last = std::get<FriLastCodeword>(items[fri.num_rounds() + 1].payload).values;
    EXPECT_EQ(last.size(), 512u);
    const auto& polynomial =
        std::get<FriLastPolynomial>(items[fri.num_rounds() + 2].payload).polynomial;
    // The bound is 512 / 4 = 128, the same for all three lengths because each run ends with 512
    // values.
    EXPECT_LT(polynomial.degree(), 128);

    // b-indices: round 0's second response holds the values paired with the a-indices.
    if (fri.num_rounds() > 0) {
      const auto& pairs = std::get<FriQueryResponse>(items[fri.num_rounds() + 4].payload);
      for (std::size_t q = 0; q < r.indices.size(); ++q) {
        // Checked against the codeword itself, independently of the authentication that the
        // verifier performs. The partner lies half the domain away, where the point is -x.
        EXPECT_EQ(pairs.revealed_leaves[q], codeword[(r.indices[q] + length / 2) % length]);
      }
    }
    const auto& first = std::get<FriQueryResponse>(items[fri.num_rounds() + 3].payload);
    for (std::size_t q = 0; q < r.indices.size(); ++q) {
      EXPECT_EQ(first.revealed_leaves[q], codeword[r.indices[q]]);
    }
  }
}

TEST(Fri, TheVerifierRejectsTooHighADegreeAndTamperedResponses) {
  std::mt19937_64 rng(49);
  const Fri fri = prover_fri(2048);
  // One degree above the bound.
  const FriRun high = run(fri, testing::low_degree_codeword(fri.domain, 512, rng));
  EXPECT_EQ(verify(fri, high.sponge_before, high.stream.sponge, high.fri_items(), high.indices),
            "last polynomial degree");

  const FriRun good = run(fri, testing::low_degree_codeword(fri.domain, 511, rng));
  const auto items = good.fri_items();
  // The untouched proof has to pass first; otherwise the rejections below could come from
  // something other than the tampering.
  ASSERT_EQ(verify(fri, good.sponge_before, good.stream.sponge, items, good.indices), "");
  for (std::size_t k = 0; k <= fri.num_rounds(); ++k) {
    SCOPED_TRACE(k);
    // Every pass alters a new copy, so just one response is wrong at a time.
    std::vector<ProofItem> tampered(items.begin(), items.end());
    auto& response = std::get<FriQueryResponse>(tampered[fri.num_rounds() + 3 + k].payload);
    // Changes one value while its structure stays as it was. The recomputed root then differs, or,
    // if the index was sampled twice, the two leaves disagree; both end in an authentication
    // failure.
    response.revealed_leaves[5] += XFieldElement::one();
    EXPECT_THAT(verify(fri, good.sponge_before, good.stream.sponge, tampered, good.indices),
                HasSubstr("authentication"));
  }
  std::vector<ProofItem> tampered(items.begin(), items.end());
  std::get<FriLastCodeword>(tampered[fri.num_rounds() + 1].payload).values[0] +=
      XFieldElement::one();
  // Reported as a root mismatch because that check precedes the one on the polynomial. The
  // replayed sponge does not absorb the last codeword, so the transcript check still passes.
  EXPECT_EQ(verify(fri, good.sponge_before, good.stream.sponge, tampered, good.indices),
            "last codeword root");
}

TEST(Fri, AConstantCodewordStaysConstant) {
  std::mt19937_64 rng(50);
  const XFieldElement value = lumera::math::sample_xfield_element(rng);
  const Fri fri = prover_fri(2048);
  for (int i = 0; i < 3; ++i) {
    // The two values of each pair are equal, so the challenge is multiplied by zero and (v + v) /
    // 2 = v remains, whatever the challenge.
    const auto folded = fold(fri.domain, std::vector<XFieldElement>(2048, value),
                             lumera::math::sample_xfield_element(rng));
    EXPECT_EQ(folded, std::vector<XFieldElement>(1024, value));
  }
  const FriRun r = run(fri, std::vector<XFieldElement>(2048, value));
  const auto items = r.fri_items();
  // 2048 points mean 2 rounds and therefore 3 roots, which puts the last codeword at item 3 and
  // its polynomial at item 4.
  EXPECT_EQ(std::get<FriLastCodeword>(items[3].payload).values,
            std::vector<XFieldElement>(512, value));
  const auto& polynomial = std::get<FriLastPolynomial>(items[4].payload).polynomial;
  EXPECT_EQ(polynomial.degree(), 0);
  EXPECT_EQ(polynomial.coefficients()[0], value);
  EXPECT_EQ(verify(fri, r.sponge_before, r.stream.sponge, items, r.indices), "");
}

TEST(Fri, RepeatedIndicesRepeatTheirLeaves) {
  // 80 indices below 512 repeat almost surely; the transcript decides which.
  std::mt19937_64 rng(51);
  // 512 points mean no folding rounds, so the items are one root, the last codeword, the
  // polynomial and, at position 3, the single response.
  const Fri fri = prover_fri(512);
  const auto codeword = testing::low_degree_codeword(fri.domain, 127, rng);
  const FriRun r = run(fri, codeword);
  std::map<std::size_t, int> seen;
  for (const std::size_t a : r.indices) ++seen[a];
  // Makes sure that a repeat did occur; without one the checks below would say nothing about
  // repeated indices.
  ASSERT_LT(seen.size(), r.indices.size());
  const auto& response = std::get<FriQueryResponse>(r.fri_items()[3].payload);
  ASSERT_EQ(response.revealed_leaves.size(), 80u);
  for (std::size_t q = 0; q < 80; ++q)
    EXPECT_EQ(response.revealed_leaves[q], codeword[r.indices[q]]);
  EXPECT_EQ(verify(fri, r.sponge_before, r.stream.sponge, r.fri_items(), r.indices), "");
}

TEST(Fri, RunsAreDeterministicAcrossRunsAndPoolSizes) {
  std::mt19937_64 rng(52);
  const Fri fri = prover_fri(1 << 12);
  const auto codeword = testing::low_degree_codeword(fri.domain, (1 << 10) - 1, rng);
  const auto proof_of = [&](std::size_t threads) {
    // The whole run, including hashing and folding, takes place under the given thread count.
    return lumera::with_pool_threads(threads, [&] {
      FriRun r = run(fri, codeword);
      // Copied before the stream is moved into the proof on the next line.
      const Tip5 sponge = r.stream.sponge;
      return std::pair{proof::Proof::from(std::move(r.stream)), sponge.state};
    });
  };
  const auto one = proof_of(1);
  // Repeating the run with one thread separates the two causes of a difference: a failure here
  // means the prover is not repeatable, a failure only below means the result depends on the pool
  // size.
  EXPECT_EQ(one, proof_of(1));
  EXPECT_EQ(one, proof_of(8));
}

TEST(Fri, FailuresOfTheTreesAreReturned) {
  const auto domain = ArithmeticDomain::from_length(8)->at_offset(BFieldElement(7));
  // 8 points, factor 2 and one check give log2(4) - 1 = 1 folding round.
  const Fri fri = *Fri::try_new(domain, 2, 1);
  struct Case {
    std::size_t codeword_length;
    MerkleTreeError error;
  };
  // Neither length matches the domain's 8 points, but prove does not compare them, so the error
  // comes from the tree of round 0: no leaves in one case, and 6, not a power of two, in the
  // other.
  const Case kCases[] = {{0, {MerkleTreeError::Kind::kTooFewLeafs}},
                         {6, {MerkleTreeError::Kind::kIncorrectNumberOfLeafs}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codeword_length);
    proof_stream::ProofStream stream;
    const auto result = fri.prove(std::vector<XFieldElement>(c.codeword_length), stream);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), FriProofError{c.error});
    EXPECT_EQ(ProvingError{result.error()}.to_string(), c.error.to_string());
    // Round 0's root is enqueued only after its tree has been built, so a failure there leaves the
    // stream empty.
    EXPECT_TRUE(stream.items.empty());
  }

  proof_stream::ProofStream stream;
  FriProver prover(fri, stream);
  // The run has to succeed first, because it is what commits round 0 and gives the call below a
  // codeword to open.
  ASSERT_TRUE(prover.prove(std::vector<XFieldElement>(8)).has_value());
  // The first index past the end of 8 values.
  const std::size_t outside[] = {8};
  EXPECT_THAT([&] { (void)prover.authentically_reveal_codeword_of_round_at_indices(0, outside); },
              ThrowsMessage<lumera::Panic>(HasSubstr("index out of bounds")));
}

}  // namespace
}  // namespace orvik_vm::fri
