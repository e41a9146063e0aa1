/*
 * Runs the prover's half of FRI: it commits to a codeword, folds it in half repeatedly, sends the
 * last fold in full and then opens the positions that the transcript samples. Control passes from
 * Fri::prove to a FriProver made for that one run, whose stages share the committed rounds and the
 * proof stream. The stages must keep their order, since each challenge has to depend on the roots
 * enqueued before it, and the queries read the codewords and trees that the commit stage stored.
 */
#include "orvik_vm/fri/fri.h"

#include <bit>
#include <utility>

#include "lumera/math/polynomial.h"
#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::fri {

namespace {

using error::ArithmeticDomainError;
using lumera::math::Polynomial;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::FriLastPolynomial;
using proof_item::FriQueryResponse;

// Chunks of the element-wise loops: large enough to amortise a chunk's start-up power.
constexpr std::size_t kMinChunk = 1 << 12;

}  // namespace

// The round keeps a view of `codeword`, not a copy, so the caller's storage must outlive the
// round.
tl::expected<ProverRound, MerkleTreeError> ProverRound::try_new(
    const ArithmeticDomain& domain, std::span<const XFieldElement> codeword) {
  auto tree = MerkleTree::par_new_in_place(codeword.size(), [&](std::span<Digest> leafs) {
    // Chunks cover disjoint index ranges, so the leaves can be written without locking.
    lumera::parallel_for(0, codeword.size(), kMinChunk, [&](std::size_t lo, std::size_t hi) {
      for (std::size_t i = lo; i < hi; ++i) leafs[i] = codeword_leaf(codeword[i]);
    });
  });
  if (!tree) return tl::unexpected(tree.error());
  return ProverRound{domain, codeword, std::move(*tree)};
}

std::vector<XFieldElement> fold(const ArithmeticDomain& domain,
                                std::span<const XFieldElement> codeword,
                                const XFieldElement& challenge) {
  std::vector<XFieldElement> folded(codeword.size() / 2);
  fold(domain, codeword, challenge, folded);
  return folded;
}

void fold(const ArithmeticDomain& domain, std::span<const XFieldElement> codeword,
          const XFieldElement& challenge, std::span<XFieldElement> folded) {
  const std::size_t half = codeword.size() / 2;
  // The loop below indexes `folded` without bounds checks, so its size is settled here.
  LUMERA_CHECK(folded.size() == half, "the folded codeword must be half the codeword's length");
  // (1 + t) a + (1 - t) b = (a + b) + t (a - b) with t = c / x_i, so each value costs one
  // extension product. Since x_(i + n/2) = -x_i, a and b are f at the two square roots of
  // x_i^2. The inverse points come from one inversion per chunk: 1 / x_i = (1 / offset) *
  // (1 / generator)^i.
  const BFieldElement offset_inverse = domain.offset.inverse();
  const BFieldElement generator_inverse = domain.generator.inverse();
  const BFieldElement one_half = BFieldElement(2).inverse();
  lumera::parallel_for(0, half, kMinChunk, [&](std::size_t lo, std::size_t hi) {
    // Each chunk computes its own starting power and depends on no other chunk, so the way the
    // range is split cannot change the values.
    BFieldElement x_inverse = offset_inverse * generator_inverse.mod_pow_u64(lo);
    for (std::size_t i = lo; i < hi; ++i) {
      const XFieldElement a = codeword[i];
      // With n = 8, position 1 is paired with position 5. Where a = b the challenge term vanishes
      // and the result is a, so a constant codeword folds to the same constant.
      const XFieldElement b = codeword[i + half];
      folded[i] = ((a + b) + (challenge * x_inverse) * (a - b)) * one_half;
      x_inverse *= generator_inverse;
    }
  });
}

// The order of the checks decides which error is reported: on a domain of 512 points, a factor of
// 513 is "not a power of 2" rather than "too large".
tl::expected<Fri, FriParameterError> Fri::try_new(const ArithmeticDomain& domain,
                                                  uint64_t expansion_factor,
                                                  uint64_t collinearity_check_count) {
  using Kind = FriParameterError::Kind;
  if (expansion_factor < 2)
    return tl::unexpected(FriParameterError{Kind::kExpansionFactorBelowTwo, {}});
  if (!std::has_single_bit(expansion_factor)) {
    return tl::unexpected(FriParameterError{Kind::kExpansionFactorNotPowerOfTwo, {}});
  }
  if (expansion_factor >= domain.length) {
    return tl::unexpected(FriParameterError{Kind::kExpansionFactorTooLarge, {}});
  }
  return Fri{expansion_factor, collinearity_check_count, domain};
}

tl::expected<Fri, FriParameterError> Fri::for_randomized_trace_length(
    uint64_t randomized_trace_length, uint64_t expansion_factor,
    uint64_t collinearity_check_count) {
  uint64_t length = 0;
  // 2^40 * 2^30 = 2^70 would wrap to 0 in 64 bits, and the domain would then be built for the
  // wrong length.
  if (__builtin_mul_overflow(expansion_factor, randomized_trace_length, &length)) {
    return tl::unexpected(FriParameterError{FriParameterError::Kind::kExpansionFactorTooLarge, {}});
  }
  // The domain is built before the factor is examined, so a factor of 3 with a trace length of 512
  // is reported as a bad domain length of 1536.
  const auto domain = ArithmeticDomain::from_length(length);
  if (!domain) return tl::unexpected(FriParameterError::from_domain(domain.error()));
  auto fri =
      try_new(domain->at_offset(BFieldElement(7)), expansion_factor, collinearity_check_count);
  // The query phase samples indices below the domain's length, which must not exceed 2^31.
  if (fri && length > kMaxDomainLength) {
    return tl::unexpected(FriParameterError{FriParameterError::Kind::kDomainTooLarge, {}, length});
  }
  return fri;
}

// For 2048 points, factor 4 and 80 checks: 2048 / 4 = 512 has logarithm 9, 80 has floor logarithm
// 6, so there are 9 - 7 = 2 rounds and the last codeword has 512 values.
std::size_t Fri::num_rounds() const {
  // A Fri is an aggregate that can be filled without `try_new`, so the relation is checked again
  // before the division.
  LUMERA_CHECK(domain.length >= expansion_factor,
               "assertion failed: self.domain.length >= self.expansion_factor");
  LUMERA_CHECK(collinearity_check_count > 0, "argument of integer logarithm must be positive");
  const uint64_t max_degree = std::bit_ceil(domain.length / expansion_factor);
  // The logarithms are signed because the difference can be negative: 64 points, factor 2 and 80
  // checks give 5 - 7 = -2, which becomes 0 rounds.
  const auto log2_max_degree = static_cast<int64_t>(std::bit_width(max_degree) - 1);
  const auto log2_checks = static_cast<int64_t>(std::bit_width(collinearity_check_count) - 1);
  const int64_t rounds = log2_max_degree - (log2_checks + 1);
  return rounds > 0 ? static_cast<std::size_t>(rounds) : 0;
}

tl::expected<std::vector<std::size_t>, FriProofError> Fri::prove(
    std::vector<XFieldElement> codeword, ProofStream& proof_stream) const {
  return FriProver(*this, proof_stream).prove(std::move(codeword));
}

tl::expected<std::vector<std::size_t>, FriProofError> FriProver::prove(
    std::vector<XFieldElement> codeword) {
  if (auto committed = commit(std::move(codeword)); !committed) {
    return tl::unexpected(committed.error());
  }
  send_last_codeword_and_polynomial();
  if (auto queried = query(); !queried) return tl::unexpected(queried.error());
  // A member is not moved implicitly on return. Only the indices are given away; the committed
  // rounds stay in the prover and can still be opened.
  return std::move(query_indices_);
}

tl::expected<void, FriProofError> FriProver::commit(std::vector<XFieldElement> codeword) {
  rounds_.reserve(round_count_ + 1);
  // Stored in the member before round 0 takes its view, because the queries read that view after
  // this method has returned.
  first_codeword_ = std::move(codeword);
  auto first = ProverRound::try_new(fri_.domain, first_codeword_);
  if (!first) return tl::unexpected(FriProofError{first.error()});
  proof_stream_.enqueue({CommitmentRoot{first->merkle_tree.root()}});
  rounds_.push_back(std::move(*first));

  std::size_t folded_length = 0;
  for (std::size_t r = 1; r <= round_count_; ++r) folded_length += first_codeword_.size() >> r;
  // Sized once, before any span into it is taken; a later resize could move the block and leave
  // earlier rounds' views dangling. For 2048 values and 2 rounds it holds 1024 + 512 = 1536.
  folded_codewords_.resize(folded_length);
  std::span<XFieldElement> unused = folded_codewords_;
  for (std::size_t r = 0; r < round_count_; ++r) {
    const ProverRound& previous = rounds_.back();
    // Drawn after the previous round's root was enqueued, so the challenge depends on the codeword
    // it is about to fold.
    const XFieldElement challenge = proof_stream_.sample_scalars(1)[0];
    // Cuts the next piece off the front of the free block, so no two rounds share storage.
    const std::span<XFieldElement> folded = unused.first(previous.codeword.size() / 2);
    unused = unused.subspan(folded.size());
    fold(previous.domain, previous.codeword, challenge, folded);
    const auto domain = previous.domain.halved();
    if (!domain) return tl::unexpected(FriProofError{domain.error()});
    auto round = ProverRound::try_new(*domain, folded);
    if (!round) return tl::unexpected(FriProofError{round.error()});
    proof_stream_.enqueue({CommitmentRoot{round->merkle_tree.root()}});
    rounds_.push_back(std::move(*round));
  }
  return {};
}

void FriProver::send_last_codeword_and_polynomial() {
  const std::span<const XFieldElement> last = rounds_.back().codeword;
  proof_stream_.enqueue({FriLastCodeword{{last.begin(), last.end()}}});
  // Read as values on the subgroup of its length (offset 1), not on the last round's coset:
  // the interpolant differs by a scaling of X and has the same degree.
  const auto subgroup = ArithmeticDomain::from_length(last.size());
  // Panics instead of returning an error: the last round's tree has already accepted this length
  // as a power of two, so a failure here means a broken invariant.
  if (!subgroup) lumera::panic_fmt("{}", subgroup.error().debug_string());
  proof_stream_.enqueue({FriLastPolynomial{
      Polynomial<XFieldElement>::fast_coset_interpolate(subgroup->offset, last)}});
}

tl::expected<void, FriProofError> FriProver::query() {
  const auto sampled =
      proof_stream_.sample_indices(fri_.domain.length, fri_.collinearity_check_count);
  query_indices_.assign(sampled.begin(), sampled.end());

  // Only round 0 is opened at the sampled indices themselves. In later rounds the verifier obtains
  // those values by folding.
  if (auto revealed = authentically_reveal_codeword_of_round_at_indices(0, query_indices_);
      !revealed) {
    return revealed;
  }
  std::vector<std::size_t> b_indices(query_indices_.size());
  // Leaves out the last round, whose codeword was sent whole. With no folding rounds, the response
  // above is the only one.
  for (std::size_t r = 0; r < round_count_; ++r) {
    const std::size_t n = rounds_[r].codeword.size();
    for (std::size_t q = 0; q < query_indices_.size(); ++q) {
      // The modulus also brings an index of round 0 into the shorter rounds. Index 1500 gives 2524
      // mod 2048 = 476 in round 0, and 2012 mod 1024 = 988 in round 1.
      b_indices[q] = (query_indices_[q] + n / 2) % n;
    }
    if (auto revealed = authentically_reveal_codeword_of_round_at_indices(r, b_indices);
        !revealed) {
      return revealed;
    }
  }
  // The verifier's last squeeze, kept so both transcripts end alike.
  (void)proof_stream_.sample_scalars(1);
  return {};
}

tl::expected<void, FriProofError> FriProver::authentically_reveal_codeword_of_round_at_indices(
    std::size_t round, std::span<const std::size_t> indices) {
  // `at` throws std::out_of_range for a round that was not committed.
  const ProverRound& r = rounds_.at(round);
  std::vector<XFieldElement> revealed;
  revealed.reserve(indices.size());
  for (const std::size_t i : indices) {
    LUMERA_CHECK(i < r.codeword.size(), "index out of bounds of the round's codeword");
    revealed.push_back(r.codeword[i]);
  }
  auto auth_structure = r.merkle_tree.authentication_structure(indices);
  // Returns before the enqueue, so a failed opening adds no response to the stream.
  if (!auth_structure) return tl::unexpected(FriProofError{auth_structure.error()});
  proof_stream_.enqueue({FriQueryResponse{std::move(*auth_structure), std::move(revealed)}});
  return {};
}

}  // namespace orvik_vm::fri
