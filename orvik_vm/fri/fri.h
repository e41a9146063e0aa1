// FRI, the proving side: commits to a codeword over the FRI domain and to its successive
// folds, and answers the queries that the transcript then samples, so that a verifier can
// check the codeword is close to a polynomial of low degree. A Fri is an immutable parameter
// set; `prove` runs on the calling thread (every transcript step happens there, in order) and
// fans the leaf hashing, tree building and folding out to the data-parallel pool. Results do
// not depend on the pool's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/error/proving_error.h"
#include "orvik_vm/proof_stream/proof_stream.h"

namespace orvik_vm::fri {

using arithmetic_domain::ArithmeticDomain;
using error::FriParameterError;
using error::FriProofError;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::merkle_tree::MerkleTree;
using lumera::util_types::merkle_tree::MerkleTreeError;
using proof_stream::ProofStream;

// The leaf of a codeword value: (c0, c1, c2, 0, 0), its coefficients, not a hash of them.
[[nodiscard]] constexpr Digest codeword_leaf(const XFieldElement& value) {
  return Digest{{value.coefficients[0], value.coefficients[1], value.coefficients[2],
                 BFieldElement::zero(), BFieldElement::zero()}};
}

// The codeword of one commit round, a view of storage its prover owns, with its Merkle tree.
struct ProverRound {
  ArithmeticDomain domain;
  std::span<const XFieldElement> codeword;  // one value per point of `domain`, in point order
  MerkleTree merkle_tree;                   // leaf i is codeword_leaf(codeword[i])

  // Builds the tree over the codeword's leaves on the pool, writing the leaves into the tree's
  // own leaf layer. Does not compare the codeword's length with the domain's; the tree refuses
  // an empty or non-power-of-two one.
  [[nodiscard]] static tl::expected<ProverRound, MerkleTreeError> try_new(
      const ArithmeticDomain& domain, std::span<const XFieldElement> codeword);
};

// The folding step: the codeword f on `domain` (n values, n even) folded with challenge c into
// the n / 2 values f_E(x^2) + c f_O(x^2) on the halved domain, where f(X) = f_E(X^2) +
// X f_O(X^2). Value i is ((1 + c / x_i) f[i] + (1 - c / x_i) f[i + n/2]) / 2.
[[nodiscard]] std::vector<XFieldElement> fold(const ArithmeticDomain& domain,
                                              std::span<const XFieldElement> codeword,
                                              const XFieldElement& challenge);
// The same, written into `folded`. REQUIRES: folded.size() == codeword.size() / 2, and the
// two do not overlap (Panic on a size mismatch).
void fold(const ArithmeticDomain& domain, std::span<const XFieldElement> codeword,
          const XFieldElement& challenge, std::span<XFieldElement> folded);

struct Fri {
  uint64_t expansion_factor = 0;          // a power of two, 2 <= it < domain.length
  uint64_t collinearity_check_count = 0;  // the number of query indices
  ArithmeticDomain domain;                // the first round's domain

  // Checks, in this order: an expansion factor below 2, not a power of two, not smaller than
  // the domain's length. The collinearity check count is not checked.
  [[nodiscard]] static tl::expected<Fri, FriParameterError> try_new(
      const ArithmeticDomain& domain, uint64_t expansion_factor, uint64_t collinearity_check_count);

  // The largest FRI domain the query phase can sample indices of.
  static constexpr uint64_t kMaxDomainLength = uint64_t{1} << 31;

  // The prover's set-up for a randomized trace length R (a power of two): the domain of
  // length expansion_factor * R at offset 7, then `try_new`. A length without a root of unity
  // is reported first, as kDomain; a product that does not fit 64 bits is too large; a domain
  // that passes `try_new` with more than kMaxDomainLength points is kDomainTooLarge.
  [[nodiscard]] static tl::expected<Fri, FriParameterError> for_randomized_trace_length(
      uint64_t randomized_trace_length, uint64_t expansion_factor,
      uint64_t collinearity_check_count);

  // log2(next_pow2(L / e)) - (floor(log2(k)) + 1), at least 0: the last codeword then has at
  // least 2k values. Throws Panic when L < e or k = 0.
  [[nodiscard]] std::size_t num_rounds() const;

  // Proves that `codeword` (one value per point of `domain`; the caller checks the length) is
  // of low degree. Enqueues the root of round 0, then per round a squeezed folding challenge
  // and the next round's root; the last codeword and its interpolant over the subgroup of its
  // length; then samples the query indices a below the domain's length and enqueues the
  // responses of round 0 at a and of each round r but the last at (a + n_r / 2) mod n_r;
  // finally squeezes one scalar and discards it. Returns the query indices in sampling order,
  // repeats kept. On an error the items enqueued so far stay in the stream.
  [[nodiscard]] tl::expected<std::vector<std::size_t>, FriProofError> prove(
      std::vector<XFieldElement> codeword, ProofStream& proof_stream) const;
};

// The state of one run of Fri::prove.
class FriProver {
 public:
  FriProver(const Fri& fri, ProofStream& proof_stream)
      : fri_(fri), proof_stream_(proof_stream), round_count_(fri.num_rounds()) {}

  [[nodiscard]] tl::expected<std::vector<std::size_t>, FriProofError> prove(
      std::vector<XFieldElement> codeword);

  // Enqueues one FriQueryResponse: round `round`'s values at `indices`, in order, repeats
  // included, with their authentication structure. Throws Panic for an index outside the
  // round's codeword.
  [[nodiscard]] tl::expected<void, FriProofError> authentically_reveal_codeword_of_round_at_indices(
      std::size_t round, std::span<const std::size_t> indices);

 private:
  [[nodiscard]] tl::expected<void, FriProofError> commit(std::vector<XFieldElement> codeword);
  void send_last_codeword_and_polynomial();
  [[nodiscard]] tl::expected<void, FriProofError> query();

  const Fri& fri_;
  ProofStream& proof_stream_;
  std::size_t round_count_;
  // The rounds' codewords: round 0's as given, the folded ones one after the other in one
  // block allocated once (n/2 + n/4 + ... values).
  std::vector<XFieldElement> first_codeword_;
  std::vector<XFieldElement> folded_codewords_;
  std::vector<ProverRound> rounds_;
  std::vector<std::size_t> query_indices_;
};

}  // namespace orvik_vm::fri
