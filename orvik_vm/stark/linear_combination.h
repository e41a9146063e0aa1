// The linear combination that turns everything the prover committed to into the one codeword
// FRI proves: its 474 weights, drawn from the transcript, the weighted sum of the quotient
// segments and the weighted sum of the DEEP codewords (the DEEP quotient itself is
// Prover::deep_codeword). The sum runs on the pool; results do not depend on the thread count.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/proof_stream/proof_stream.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"

namespace orvik_vm::stark {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using proof_item::kNumQuotientSegments;

using quotient::SegmentPolynomials;

struct LinearCombinationWeights {
  static constexpr std::size_t kNumDeep = 3;  // at z, at g z (the next row), at z^4
  static constexpr std::size_t kCount = proof_item::kNumMainColumns + proof_item::kNumAuxColumns +
                                        kNumQuotientSegments + kNumDeep;  // 474

  std::vector<XFieldElement> main;               // one per main column
  std::vector<XFieldElement> aux;                // one per aux column
  std::vector<XFieldElement> quotient_segments;  // one per segment
  std::vector<XFieldElement> deep;               // current row, next row, quotient segments

  // Draws the 474 weights with one sample_scalars (143 squeezes) and splits them in draw
  // order: main, aux, quotient_segments, deep. Absorbs nothing and stores no item.
  [[nodiscard]] static LinearCombinationWeights sample(proof_stream::ProofStream& proof_stream);
};

// sum_k weights[k] * segments[k], from the zero polynomial; the segments are released. Throws
// Panic "one weight per quotient segment is needed" unless there are four weights.
[[nodiscard]] Polynomial<XFieldElement> combine_quotient_segments(
    SegmentPolynomials segments, std::span<const XFieldElement> weights);

// Entry j is sum_k weights[k] * codewords[k][j], for j below n and below every codeword's
// length (the sum of none is n zeros); the codewords are released. Throws Panic "one weight
// per DEEP codeword is needed" unless there are as many weights as codewords.
[[nodiscard]] std::vector<XFieldElement> sum_weighted_deep_codewords(
    std::vector<std::vector<XFieldElement>> codewords, std::span<const XFieldElement> weights,
    std::size_t n);

}  // namespace orvik_vm::stark
