// The combined quotient: all 596 constraints of the master tables condensed into one
// extension-field value per point of an evaluation domain. Every constraint value is weighted
// with its quotient-combination weight, each of the four kinds' weighted sums is divided by
// the kind's zerofier (multiplied by a precomputed inverse), and the four are added.
//
// The tables are read through strided views of their rows on the evaluation domain (a
// column-major working table, or every k-th row of a row-major extension), never copied.
// Rows run in parallel on the pool; each writes only its own value, so the result does not
// depend on the thread count.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/constraints/internal/weighted_lanes.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

namespace orvik_vm::stark::quotient {

using arithmetic_domain::ArithmeticDomain;
using challenges::Challenges;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using matrix_helper::MatrixView;

// The constraint counts of the four kinds, and where each kind's weights begin.
inline constexpr std::size_t kNumInitialConstraints =
    orvik_air::constraints::kInitialConstraintCount;  // 81
inline constexpr std::size_t kNumConsistencyConstraints =
    orvik_air::constraints::kConsistencyConstraintCount;  // 94
inline constexpr std::size_t kNumTransitionConstraints =
    orvik_air::constraints::kTransitionConstraintCount;  // 398
inline constexpr std::size_t kNumTerminalConstraints =
    orvik_air::constraints::kTerminalConstraintCount;                            // 23
inline constexpr std::size_t kConsistencyWeightsBegin = kNumInitialConstraints;  // 81
inline constexpr std::size_t kTransitionWeightsBegin =
    kConsistencyWeightsBegin + kNumConsistencyConstraints;  // 175
inline constexpr std::size_t kTerminalWeightsBegin =
    kTransitionWeightsBegin + kNumTransitionConstraints;  // 573
inline constexpr std::size_t kNumQuotientWeights =
    kTerminalWeightsBegin + kNumTerminalConstraints;  // 596

// sum_k values[k] * weights[k] in order of k; zero for two empty lists. Throws Panic
// "constraint values and weights differ in length" for lists of different lengths.
[[nodiscard]] XFieldElement weighted_sum_of_constraints(std::span<const XFieldElement> values,
                                                        std::span<const XFieldElement> weights);

// The zerofier inverses at every point x of `domain`, in point order, from batch inversions
// on the pool: 1 / (x - 1) (initial), 1 / (x^n - 1) (consistency), (x - g^-1) / (x^n - 1)
// (transition) and 1 / (x - g^-1) (terminal), n and g the trace domain's length and generator
// (its offset is taken to be 1); x^n repeats with period L / gcd(L, n), so only that many are
// inverted for consistency and transition. Throw Panic "Cannot do batch inversion on zero"
// when a point is a root of the zerofier, so for every domain that meets the trace domain's
// group, and Panic "length must be the order of the generator" for a domain whose generator's
// order is not its length.
[[nodiscard]] std::vector<BFieldElement> initial_quotient_zerofier_inverse(
    const ArithmeticDomain& domain);
[[nodiscard]] std::vector<BFieldElement> consistency_quotient_zerofier_inverse(
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain);
[[nodiscard]] std::vector<BFieldElement> transition_quotient_zerofier_inverse(
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain);
[[nodiscard]] std::vector<BFieldElement> terminal_quotient_zerofier_inverse(
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain);

// The four zerofier-inverse lists of one evaluation domain.
struct QuotientZerofierInverses {
  std::vector<BFieldElement> initial;
  std::vector<BFieldElement> consistency;
  std::vector<BFieldElement> transition;
  std::vector<BFieldElement> terminal;

  [[nodiscard]] static QuotientZerofierInverses of(const ArithmeticDomain& trace_domain,
                                                   const ArithmeticDomain& domain);
};

// The row combination of one evaluation domain of L points: the shared inputs bound once,
// then any row in any order from any thread. The views and lists must outlive it.
class QuotientRowCombination {
 public:
  // `main` and `aux` hold L rows of 379 and 88 columns; `weights` the 596 weights; the
  // zerofier inverses L entries each; `unit_distance` = L / n, the row distance of
  // consecutive trace points.
  QuotientRowCombination(MatrixView<const BFieldElement> main, MatrixView<const XFieldElement> aux,
                         const Challenges& challenges, std::span<const XFieldElement> weights,
                         const QuotientZerofierInverses& zerofier_inverses,
                         std::size_t unit_distance);

  // The combined quotient at point i: the four kinds' weighted sums, each scaled by its
  // zerofier inverse at i, added; the transition constraints read row (i + unit) mod L as the
  // next row. REQUIRES: i < L.
  [[nodiscard]] XFieldElement combined_quotient_of_row(std::size_t i) const;

  // The combined quotients at points first .. first + n - 1 into `out`, n = lanes.lanes, the
  // rows evaluated side by side: equal to combined_quotient_of_row at each. Throws Panic "row
  // lanes need column-major rows" unless both views have row stride 1, and "row lanes past the
  // last row" unless first + n - 1 + unit < L (the rows and their next rows consecutive); `out`
  // must hold n values.
  void combined_quotients_of_rows(std::size_t first,
                                  const orvik_air::constraints::internal::LaneEvaluators& lanes,
                                  std::span<XFieldElement> out) const;

  // The combined quotient at every point, on the pool. With `lanes` (column-major views only),
  // the points whose rows and next rows are consecutive go in groups side by side and the rest
  // (the last, wrapping to the first rows) one by one; each value as combined_quotient_of_row.
  [[nodiscard]] std::vector<XFieldElement> all_rows(
      const orvik_air::constraints::internal::LaneEvaluators* lanes) const;

 private:
  // The rows that the weighted sums at point i read: row i and the next row `next`.
  struct Rows {
    orvik_air::constraints::MainRow<BFieldElement> main, next_main;
    orvik_air::constraints::AuxRow aux, next_aux;
  };
  [[nodiscard]] Rows rows(std::size_t i, std::size_t next) const;
  // The four kinds' weighted sums at point i, each scaled by its zerofier inverse, added.
  [[nodiscard]] XFieldElement scaled_sum(std::size_t i, const XFieldElement& initial,
                                         const XFieldElement& consistency,
                                         const XFieldElement& transition,
                                         const XFieldElement& terminal) const;

  MatrixView<const BFieldElement> main_;
  MatrixView<const XFieldElement> aux_;
  const Challenges& challenges_;
  std::span<const XFieldElement> weights_;
  const QuotientZerofierInverses& zerofier_inverses_;
  std::size_t unit_distance_;
};

// The combined quotient at every point of `domain`, in point order. Row i of `main` (L x 379)
// and `aux` (L x 88) hold the tables' randomized column interpolants at point i; any strides.
// Throws Panic (an equality assertion naming both numbers), in this order, unless the domain's
// length equals the main rows, the aux rows equal the main rows, and there are 596 weights;
// unless the column counts are 379 and 88; and as the zerofier inverses do. The trace domain's
// length must divide the domain's. Column-major views are evaluated several rows at a time at
// the SIMD levels with row lanes (same values).
[[nodiscard]] std::vector<XFieldElement> all_quotients_combined(
    MatrixView<const BFieldElement> main, MatrixView<const XFieldElement> aux,
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain,
    const Challenges& challenges, std::span<const XFieldElement> weights);

}  // namespace orvik_vm::stark::quotient
