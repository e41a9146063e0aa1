/*
 * Draws the random weights from the transcript in one batch, splits them by use, and applies them
 * in two sums. The quotient segments are summed as polynomials, the DEEP codewords entry by entry
 * on the pool. Both sums take their summands by value and check the weight count before any
 * arithmetic.
 */
#include "orvik_vm/stark/linear_combination.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::stark {
namespace {

constexpr std::size_t kElementsPerTask = std::size_t{1} << 12;

// Advances the caller's iterator past the n elements copied, so successive calls yield adjacent
// slices; at least n must remain.
std::vector<XFieldElement> take(std::vector<XFieldElement>::const_iterator& it, std::size_t n) {
  std::vector<XFieldElement> out(it, it + static_cast<std::ptrdiff_t>(n));
  it += static_cast<std::ptrdiff_t>(n);
  return out;
}

}  // namespace

LinearCombinationWeights LinearCombinationWeights::sample(proof_stream::ProofStream& proof_stream) {
  const std::vector<XFieldElement> draws = proof_stream.sample_scalars(kCount);
  auto it = draws.cbegin();
  LinearCombinationWeights weights;
  // These calls must keep this order: main gets draws 0 to 378, aux 379 to 466, the segments 467
  // to 470 and deep 471 to 473.
  weights.main = take(it, proof_item::kNumMainColumns);
  weights.aux = take(it, proof_item::kNumAuxColumns);
  weights.quotient_segments = take(it, kNumQuotientSegments);
  weights.deep = take(it, kNumDeep);
  return weights;
}

Polynomial<XFieldElement> combine_quotient_segments(SegmentPolynomials segments,
                                                    std::span<const XFieldElement> weights) {
  LUMERA_CHECK(weights.size() == segments.size(), "one weight per quotient segment is needed");
  Polynomial<XFieldElement> sum;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    std::vector<XFieldElement> scaled = std::move(segments[k]).into_coefficients();
    for (XFieldElement& c : scaled) c *= weights[k];
    sum = std::move(sum) + Polynomial<XFieldElement>(std::move(scaled));
  }
  return sum;
}

std::vector<XFieldElement> sum_weighted_deep_codewords(
    std::vector<std::vector<XFieldElement>> codewords, std::span<const XFieldElement> weights,
    std::size_t n) {
  LUMERA_CHECK(weights.size() == codewords.size(), "one weight per DEEP codeword is needed");
  // The shortest codeword caps n, which keeps the index j below in range for each of them.
  for (const std::vector<XFieldElement>& codeword : codewords) n = std::min(n, codeword.size());
  std::vector<XFieldElement> sum(n);
  // A task writes only entries lo to hi - 1 of the sum, so tasks share no output and need no lock.
  lumera::parallel_for(0, n, kElementsPerTask, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = 0; k < codewords.size(); ++k) {
      const XFieldElement weight = weights[k];
      const std::vector<XFieldElement>& codeword = codewords[k];
      for (std::size_t j = lo; j < hi; ++j) sum[j] += weight * codeword[j];
    }
  });
  return sum;
}

}  // namespace orvik_vm::stark
