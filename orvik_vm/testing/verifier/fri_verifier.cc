/*
 * Replays the verifier's side of FRI from a transcript, in the order the prover produced it. The
 * commit phase collects one Merkle root per round and a folding challenge between roots, then
 * checks the last codeword in full against its root and its polynomial. The query phase samples
 * indices, opens values against the collected roots and folds them down until they can be compared
 * with the last codeword. Reads and samples share one transcript, so moving either changes what
 * later steps see. Failures return a Rejection, and success returns the first round's queried
 * indices and values.
 */
#include "orvik_vm/testing/verifier/fri_verifier.h"

#include <bit>
#include <span>
#include <utility>

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "orvik_vm/testing/verifier/merkle_opening.h"

namespace orvik_vm::testing::verifier {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::FriLastPolynomial;
using proof_item::FriQueryResponse;

// A codeword value is its own leaf: (c0, c1, c2, 0, 0).
Digest leaf_of(const XFieldElement& value) {
  return Digest{{value.coefficients[0], value.coefficients[1], value.coefficients[2],
                 BFieldElement::zero(), BFieldElement::zero()}};
}

// Keeps the order of the values, so leaf i belongs to value i, or to the i-th index when the
// values are query answers.
std::vector<Digest> leaves_of(std::span<const XFieldElement> values) {
  std::vector<Digest> leaves;
  leaves.reserve(values.size());
  for (const XFieldElement& value : values) leaves.push_back(leaf_of(value));
  return leaves;
}

// One round's domain: the first domain with offset and generator raised to 2^round.
struct RoundDomain {
  BFieldElement offset;
  BFieldElement generator;
  std::size_t length;

  // Raises the generator to i, so an index and the same index reduced modulo length give the same
  // point.
  [[nodiscard]] BFieldElement point(std::size_t i) const {
    return offset * generator.mod_pow_u64(i);
  }
};

}  // namespace

std::size_t FriParameters::num_rounds() const {
  // Folding stops once the degree bound is down to the smallest power of two above the check
  // count. With length 2048, expansion factor 4 and 80 checks, the bound is 512 = 2^9 and
  // floor(log2(80)) = 6, so 9 - 6 - 1 = 2 rounds. expansion_factor must be set first, as its
  // default of 0 would be a division by zero.
  const uint64_t bound = std::bit_ceil(domain.length / expansion_factor);
  const int rounds = std::countr_zero(bound) - (std::bit_width(collinearity_check_count) - 1) - 1;
  return rounds < 0 ? 0 : static_cast<std::size_t>(rounds);
}

tl::expected<FriOpening, Rejection> verify_fri(const FriParameters& parameters,
                                               Transcript& transcript) {
  const std::size_t num_rounds = parameters.num_rounds();
  const std::size_t k = parameters.collinearity_check_count;

  // Commit phase: root 0, then per round one folding challenge and the next root.
  std::vector<Digest> roots;
  std::vector<XFieldElement> folding_challenges;
  std::vector<RoundDomain> domains{
      {parameters.domain.offset, parameters.domain.generator, parameters.domain.length}};
  auto root = transcript.next<CommitmentRoot>(true);
  if (!root) return tl::unexpected(root.error());
  roots.push_back((*root)->root);
  for (std::size_t r = 0; r < num_rounds; ++r) {
    // Drawn after root r is read and before root r + 1, the place the protocol gives it.
    folding_challenges.push_back(transcript.sponge().sample_scalars(1).at(0));
    const RoundDomain& d = domains.back();
    // The new entry is built from d before push_back can reallocate the vector. Do not use d after
    // this line.
    domains.push_back({d.offset.square(), d.generator.square(), d.length / 2});
    root = transcript.next<CommitmentRoot>(true);
    if (!root) return tl::unexpected(root.error());
    roots.push_back((*root)->root);
  }
  const RoundDomain& last_domain = domains.back();

  // The last codeword: committed by the last root, and the values of a polynomial of degree
  // below its length over the expansion factor, read on the subgroup of its length.
  const auto last_codeword = transcript.next<FriLastCodeword>(false);
  if (!last_codeword) return tl::unexpected(last_codeword.error());
  const std::vector<XFieldElement>& last = (*last_codeword)->values;
  // The tree, the comparison with the polynomial and the final lookup modulo last_domain.length
  // all rely on this length.
  if (last.size() != last_domain.length) {
    return tl::unexpected(
        fmt::format("last codeword has {} values, not {}", last.size(), last_domain.length));
  }
  const auto last_tree =
      lumera::util_types::merkle_tree::MerkleTree::sequential_new(leaves_of(last));
  if (!last_tree || last_tree->root() != roots.back()) {
    return tl::unexpected(Rejection("last codeword does not match the last root"));
  }
  const auto last_polynomial = transcript.next<FriLastPolynomial>(false);
  if (!last_polynomial) return tl::unexpected(last_polynomial.error());
  const auto& polynomial = (*last_polynomial)->polynomial;
  // 512 values with expansion factor 4 allow degree 127 at most.
  const int64_t max_degree = static_cast<int64_t>(last.size() / parameters.expansion_factor) - 1;
  if (polynomial.degree() > max_degree) {
    return tl::unexpected(fmt::format("last polynomial has degree {}, more than {}",
                                      polynomial.degree(), max_degree));
  }
  for (std::size_t i = 0; i < last.size(); ++i) {
    // The offset is left out here, which only rescales the polynomial's variable: the coefficients
    // change but the degree does not, so the bound above still holds for the codeword.
    const XFieldElement x(last_domain.generator.mod_pow_u64(i));
    if (polynomial.evaluate(x) != last[i]) {
      return tl::unexpected(fmt::format("last polynomial differs from the last codeword at {}", i));
    }
  }

  // Query phase.
  const std::vector<uint32_t> sampled =
      transcript.sponge().sample_indices(parameters.domain.length, k);
  FriOpening opening;
  opening.indices.assign(sampled.begin(), sampled.end());
  const auto first = transcript.next<FriQueryResponse>(false);
  if (!first) return tl::unexpected(first.error());
  // The count is checked first, so that leaves and indices pair up one to one in the opening and
  // a_values has k entries for the loops below.
  if ((*first)->revealed_leaves.size() != k ||
      !verify_merkle_opening(roots[0], domains[0].length, opening.indices,
                             leaves_of((*first)->revealed_leaves), (*first)->auth_structure)) {
    return tl::unexpected(Rejection("round 0 does not open at the query indices"));
  }
  opening.values = (*first)->revealed_leaves;

  // a_values[j]: round r's value at index a_j mod n_r; round 0's are revealed, later ones
  // are folded from the round before.
  std::vector<XFieldElement> a_values = opening.values;
  const XFieldElement half = XFieldElement(BFieldElement(2)).inverse();
  for (std::size_t r = 0; r < num_rounds; ++r) {
    const RoundDomain& d = domains[r];
    std::vector<std::size_t> b_indices;
    // Half the domain further on lies -x, the other point with the same square. With length 1024
    // and a = 1500, the result is 2012 % 1024 = 988, which is 512 past 1500 % 1024 = 476.
    for (const std::size_t a : opening.indices) b_indices.push_back((a + d.length / 2) % d.length);
    const auto response = transcript.next<FriQueryResponse>(false);
    if (!response) return tl::unexpected(response.error());
    const std::vector<XFieldElement>& b_values = (*response)->revealed_leaves;
    if (b_values.size() != k ||
        !verify_merkle_opening(roots[r], d.length, b_indices, leaves_of(b_values),
                               (*response)->auth_structure)) {
      return tl::unexpected(fmt::format("round {} does not open at the paired indices", r));
    }
    // f(x) = f_E(x^2) + x f_O(x^2) and f(-x) give f_E + c f_O at x^2.
    const XFieldElement& c = folding_challenges[r];
    for (std::size_t j = 0; j < k; ++j) {
      const XFieldElement c_over_x = c * d.point(opening.indices[j] % d.length).inverse();
      // For f = 3 + 5X, x = 2 and c = 4, the values are 13 and -7 and c / x is 2, so (3 * 13 - 1 *
      // -7) / 2 = 23, which is 3 + 4 * 5. The result belongs to x^2, which has the same index in
      // the next, half as long domain, so opening.indices serves each round unchanged.
      a_values[j] = ((XFieldElement::one() + c_over_x) * a_values[j] +
                     (XFieldElement::one() - c_over_x) * b_values[j]) *
                    half;
    }
  }
  // The folded values were not opened against the roots in between; this comparison is what ties
  // them to the commitments. With no folding rounds it compares the revealed values with the last
  // codeword directly.
  for (std::size_t j = 0; j < k; ++j) {
    if (a_values[j] != last[opening.indices[j] % last_domain.length]) {
      return tl::unexpected(fmt::format("query {} does not fold into the last codeword", j));
    }
  }
  (void)transcript.sponge().sample_scalars(1);
  return opening;
}

}  // namespace orvik_vm::testing::verifier
