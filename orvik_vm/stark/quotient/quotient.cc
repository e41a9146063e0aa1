/*
 * Divides weighted constraint sums by their zerofiers over a whole evaluation domain. The entry
 * point checks the shapes, computes the four lists of zerofier inverses, binds them with the table
 * views in a row combination and lets that object spread the rows over the pool. Rows are
 * evaluated singly or, for column-major views on suitable hardware, in groups of neighbouring
 * rows; both routes end in the same scaling step, so they share one formula. The row combination
 * keeps references and views, so the inputs have to stay alive until the rows are done.
 */
#include "orvik_vm/stark/quotient/quotient.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "lumera/simd/simd.h"

namespace orvik_vm::stark::quotient {

namespace {

namespace constraints = orvik_air::constraints;

namespace lanes = orvik_air::constraints::internal;

// Rows per pool task of the row loop (or lane groups, several rows each); a row costs a few
// thousand field operations.
constexpr std::size_t kRowsPerTask = 4;
// Points per pool task of the zerofier maps.
constexpr std::size_t kPointsPerTask = 1024;

// Used where the panic must name both numbers. For 595 weights the text reads left: 595, right:
// 596, and its exact spacing matters to callers that compare whole messages.
void assert_equal(std::size_t left, std::size_t right) {
  if (left != right) {
    lumera::panic_fmt("assertion `left == right` failed\n  left: {}\n right: {}", left, right);
  }
}

// The inverses of `values`, each chunk of the pool inverted in one batch of its own.
std::vector<BFieldElement> parallel_batch_inversion(std::vector<BFieldElement> values) {
  // Each task works on a copy of its own range and writes back only there, so no locking is
  // needed. An inverse does not depend on its batch, so the chunk size affects speed but not
  // values.
  lumera::parallel_for(0, values.size(), kPointsPerTask, [&](std::size_t lo, std::size_t hi) {
    std::vector<BFieldElement> part(values.begin() + lo, values.begin() + hi);
    part = lumera::math::batch_inversion(std::move(part));
    std::copy(part.begin(), part.end(), values.begin() + lo);
  });
  return values;
}

// 1 / (x - a) for every point x.
std::vector<BFieldElement> inverse_of_differences(std::vector<BFieldElement> points,
                                                  BFieldElement a) {
  // The points were taken by value, so they are overwritten here rather than copied again.
  for (BFieldElement& x : points) x -= a;
  return parallel_batch_inversion(std::move(points));
}

// 1 / (x^n - 1) for every point x of `domain`. The values repeat with period
// k = L / gcd(L, n): x_{i+k}^n = x_i^n * (g^L)^(n / gcd(L, n)) = x_i^n, g^L = 1 (checked, as
// domain_values checks it), so only the first k are inverted.
std::vector<BFieldElement> inverse_trace_zerofier(const ArithmeticDomain& domain, uint64_t n) {
  // The repetition used below holds only if generator^length is one; otherwise the copied inverses
  // would belong to other points.
  LUMERA_CHECK(domain.length == 0 || domain.generator.mod_pow_u64(domain.length).is_one(),
               "length must be the order of the generator");
  // Leaves before the division: with n also zero, the gcd would be zero.
  if (domain.length == 0) return {};
  // For L = 128 and n = 16 the gcd is 16 and the period 8, so 8 inversions serve 128 points. For L
  // = 8 and n = 16 the period is 1, as x^16 is then the same at every point.
  const std::size_t period = domain.length / std::gcd(domain.length, n);
  std::vector<BFieldElement> values(period);
  BFieldElement x = domain.offset;
  for (BFieldElement& v : values) {
    // Zero when x is an n-th root of unity, that is, when the domain meets the trace domain; the
    // batch inversion then panics.
    v = x.mod_pow_u64(n) - BFieldElement::one();
    x *= domain.generator;
  }
  values = lumera::math::batch_inversion(std::move(values));
  std::vector<BFieldElement> inverses(domain.length);
  for (std::size_t i = 0; i < inverses.size(); ++i) inverses[i] = values[i % period];
  return inverses;
}

}  // namespace

XFieldElement weighted_sum_of_constraints(std::span<const XFieldElement> values,
                                          std::span<const XFieldElement> weights) {
  LUMERA_CHECK(values.size() == weights.size(), "constraint values and weights differ in length");
  XFieldElement sum = XFieldElement::zero();
  for (std::size_t k = 0; k < values.size(); ++k) sum += values[k] * weights[k];
  return sum;
}

std::vector<BFieldElement> initial_quotient_zerofier_inverse(const ArithmeticDomain& domain) {
  // Initial constraints concern the first row only, whose trace point is 1, so the zerofier has
  // that single root.
  return inverse_of_differences(domain.domain_values(), BFieldElement::one());
}

std::vector<BFieldElement> consistency_quotient_zerofier_inverse(
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain) {
  // Consistency constraints must hold on every row, and x^n - 1 vanishes at exactly the n trace
  // points.
  return inverse_trace_zerofier(domain, trace_domain.length);
}

std::vector<BFieldElement> transition_quotient_zerofier_inverse(
    const ArithmeticDomain& trace_domain, const ArithmeticDomain& domain) {
  // The last of the n points is g^(n-1), which equals g^-1 because g^n = 1; for n = 16 it is g^15.
  const BFieldElement last_trace_point = trace_domain.generator.inverse();
  const std::vector<BFieldElement> points = domain.domain_values();
  std::vector<BFieldElement> inverses = inverse_trace_zerofier(domain, trace_domain.length);
  lumera::parallel_for(0, points.size(), kPointsPerTask, [&](std::size_t lo, std::size_t hi) {
    // Transitions hold between neighbouring rows, so the last row, which has no successor, is
    // exempt. Its factor is taken out of x^n - 1 by multiplying the inverse with (x - g^-1).
    for (std::size_t i = lo; i < hi; ++i) inverses[i] *= points[i] - last_trace_point;
  });
  return inverses;
}

std::vector<BFieldElement> terminal_quotient_zerofier_inverse(const ArithmeticDomain& trace_domain,
                                                              const ArithmeticDomain& domain) {
  return inverse_of_differences(domain.domain_values(), trace_domain.generator.inverse());
}

QuotientZerofierInverses QuotientZerofierInverses::of(const ArithmeticDomain& trace_domain,
                                                      const ArithmeticDomain& domain) {
  QuotientZerofierInverses z;
  z.initial = initial_quotient_zerofier_inverse(domain);
  z.consistency = consistency_quotient_zerofier_inverse(trace_domain, domain);
  z.transition = transition_quotient_zerofier_inverse(trace_domain, domain);
  z.terminal = terminal_quotient_zerofier_inverse(trace_domain, domain);
  return z;
}

// These checks let the row methods index the lists and cut up the weights without testing sizes
// again. The unit distance is taken as given: a wrong one would pair rows that are not consecutive
// in the trace.
QuotientRowCombination::QuotientRowCombination(MatrixView<const BFieldElement> main,
                                               MatrixView<const XFieldElement> aux,
                                               const Challenges& challenges,
                                               std::span<const XFieldElement> weights,
                                               const QuotientZerofierInverses& zerofier_inverses,
                                               std::size_t unit_distance)
    : main_(main),
      aux_(aux),
      challenges_(challenges),
      weights_(weights),
      zerofier_inverses_(zerofier_inverses),
      unit_distance_(unit_distance) {
  LUMERA_CHECK(weights.size() == kNumQuotientWeights, "there must be 596 quotient weights");
  LUMERA_CHECK(aux.n_rows() == main.n_rows(), "main and aux views differ in row count");
  for (const auto* list : {&zerofier_inverses.initial, &zerofier_inverses.consistency,
                           &zerofier_inverses.transition, &zerofier_inverses.terminal}) {
    LUMERA_CHECK(list->size() == main.n_rows(), "one zerofier inverse per row is needed");
  }
}

// Describes rows by first cell, column count and the distance between columns, so either storage
// order works without copying. Neither index is checked here; both callers do that first.
QuotientRowCombination::Rows QuotientRowCombination::rows(std::size_t i, std::size_t next) const {
  return {
      {&main_(i, 0), main_.n_columns(), main_.column_stride()},
      {&main_(next, 0), main_.n_columns(), main_.column_stride()},
      {&aux_(i, 0), aux_.n_columns(), aux_.column_stride()},
      {&aux_(next, 0), aux_.n_columns(), aux_.column_stride()},
  };
}

// The inverses are applied after the weighting, which costs four multiplications per point instead
// of one for each of the 596 constraints.
XFieldElement QuotientRowCombination::scaled_sum(std::size_t i, const XFieldElement& initial,
                                                 const XFieldElement& consistency,
                                                 const XFieldElement& transition,
                                                 const XFieldElement& terminal) const {
  return initial * zerofier_inverses_.initial[i] + consistency * zerofier_inverses_.consistency[i] +
         transition * zerofier_inverses_.transition[i] + terminal * zerofier_inverses_.terminal[i];
}

XFieldElement QuotientRowCombination::combined_quotient_of_row(std::size_t i) const {
  LUMERA_CHECK(i < main_.n_rows(), "row index out of range");
  // One step in the trace is unit_distance_ steps in this domain. With 128 points and a distance
  // of 8, row 125 wraps to row 133 - 128 = 5.
  const Rows r = rows(i, (i + unit_distance_) % main_.n_rows());
  const constraints::ChallengeRow challenges = challenges_.values();

  // The weight slices follow one another: initial from 0, consistency from 81, transition from 175
  // and terminal from 573, ending at 596. The order must match the one the weights were drawn for.
  const XFieldElement initial = constraints::evaluate_initial_constraints_weighted(
      r.main, r.aux, challenges, weights_.subspan(0, kNumInitialConstraints));
  const XFieldElement consistency = constraints::evaluate_consistency_constraints_weighted(
      r.main, weights_.subspan(kConsistencyWeightsBegin, kNumConsistencyConstraints));
  const XFieldElement transition = constraints::evaluate_transition_constraints_weighted(
      r.main, r.aux, r.next_main, r.next_aux, challenges,
      weights_.subspan(kTransitionWeightsBegin, kNumTransitionConstraints));
  const XFieldElement terminal = constraints::evaluate_terminal_constraints_weighted(
      r.main, r.aux, challenges, weights_.subspan(kTerminalWeightsBegin, kNumTerminalConstraints));
  return scaled_sum(i, initial, consistency, transition, terminal);
}

void QuotientRowCombination::combined_quotients_of_rows(std::size_t first,
                                                        const lanes::LaneEvaluators& lanes,
                                                        std::span<XFieldElement> out) const {
  // The row descriptors below point at the first row only; the other lanes are found in the cells
  // right after it, which are the next rows only when the row stride is 1.
  LUMERA_CHECK(main_.row_stride() == 1 && aux_.row_stride() == 1,
               "row lanes need column-major rows");
  const std::size_t n = lanes.lanes;
  // The first test keeps the subtraction from wrapping below zero. With 128 rows, 8 lanes and a
  // distance of 8, first = 112 is the last one allowed: its next rows are 120 to 127. Nothing
  // wraps around here, unlike in the single-row method.
  LUMERA_CHECK(first < main_.n_rows() && n + unit_distance_ <= main_.n_rows() - first,
               "row lanes past the last row");
  const Rows r = rows(first, first + unit_distance_);
  const constraints::ChallengeRow challenges = challenges_.values();

  using Values = std::array<XFieldElement, lanes::LaneEvaluators::kMaxLanes>;
  // Sized for the widest lane count; only the first n entries are filled and read.
  Values initial, consistency, transition, terminal;
  lanes.initial(r.main, r.aux, challenges, weights_.subspan(0, kNumInitialConstraints),
                std::span(initial).first(n));
  lanes.consistency(r.main, weights_.subspan(kConsistencyWeightsBegin, kNumConsistencyConstraints),
                    std::span(consistency).first(n));
  lanes.transition(r.main, r.aux, r.next_main, r.next_aux, challenges,
                   weights_.subspan(kTransitionWeightsBegin, kNumTransitionConstraints),
                   std::span(transition).first(n));
  lanes.terminal(r.main, r.aux, challenges,
                 weights_.subspan(kTerminalWeightsBegin, kNumTerminalConstraints),
                 std::span(terminal).first(n));
  LUMERA_CHECK(out.size() == n, "one value per lane is needed");
  for (std::size_t l = 0; l < n; ++l) {
    out[l] = scaled_sum(first + l, initial[l], consistency[l], transition[l], terminal[l]);
  }
}

// Splits the rows into lane groups and single rows, then numbers both as one run of pool items.
// Each item writes only its own slots of the result, so the tasks need no lock and can finish in
// any order.
std::vector<XFieldElement> QuotientRowCombination::all_rows(
    const lanes::LaneEvaluators* lanes) const {
  const std::size_t length = main_.n_rows();
  std::vector<XFieldElement> quotient(length);
  // Groups of n rows from row 0 while a group's next rows stay below the last; the remaining
  // rows one by one, as items after the groups.
  const std::size_t n = lanes != nullptr ? lanes->lanes : 1;
  // The comparison keeps the unsigned subtraction from wrapping on short domains. For 128 rows, a
  // distance of 8 and 8 lanes there are 120 / 8 = 15 groups, covering rows 0 to 119, and rows 120
  // to 127 are left to be done singly.
  const std::size_t groups =
      lanes != nullptr && length >= n + unit_distance_ ? (length - unit_distance_) / n : 0;
  const std::size_t grouped = groups * n;
  // Rounds up, so a task gets at least one group: four items for single rows, one item for 8
  // lanes.
  const std::size_t group_items_per_task = (kRowsPerTask + n - 1) / n;
  lumera::parallel_for(
      0, groups + (length - grouped), group_items_per_task, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t k = lo; k < hi; ++k) {
          if (k < groups) {
            combined_quotients_of_rows(k * n, *lanes, std::span(quotient).subspan(k * n, n));
          } else {
            // With 15 groups covering 120 rows, item 17 is row 120 + 2 = 122.
            const std::size_t i = grouped + (k - groups);
            quotient[i] = combined_quotient_of_row(i);
          }
        }
      });
  return quotient;
}

std::vector<XFieldElement> all_quotients_combined(MatrixView<const BFieldElement> main,
                                                  MatrixView<const XFieldElement> aux,
                                                  const ArithmeticDomain& trace_domain,
                                                  const ArithmeticDomain& domain,
                                                  const Challenges& challenges,
                                                  std::span<const XFieldElement> weights) {
  // The sizes are compared before any inverse is computed, so a mismatch is reported before the
  // costly work starts.
  assert_equal(domain.length, main.n_rows());
  assert_equal(aux.n_rows(), main.n_rows());
  assert_equal(weights.size(), kNumQuotientWeights);
  LUMERA_CHECK(main.n_columns() == orvik_air::table::kNumMainColumns,
               "the main rows must have 379 columns");
  LUMERA_CHECK(aux.n_columns() == orvik_air::table::kNumAuxColumns,
               "the aux rows must have 88 columns");
  // The zero test must come first, as the remainder would divide by zero. Divisibility makes the
  // unit distance passed below exact.
  LUMERA_CHECK(trace_domain.length != 0 && domain.length % trace_domain.length == 0,
               "the trace domain's length must divide the evaluation domain's");

  // Kept in a named variable because the row combination stores a reference to it.
  const QuotientZerofierInverses zerofier_inverses =
      QuotientZerofierInverses::of(trace_domain, domain);
  const QuotientRowCombination rows(main, aux, challenges, weights, zerofier_inverses,
                                    domain.length / trace_domain.length);
  const lumera::simd::Level level = lumera::simd::level();
  // Both views must have row stride 1, or the grouped evaluation would panic. Falling back to
  // single rows changes the speed but not the values.
  const bool side_by_side =
      lanes::has_vector_lanes(level) && main.row_stride() == 1 && aux.row_stride() == 1;
  return rows.all_rows(side_by_side ? &lanes::lane_evaluators(level) : nullptr);
}

}  // namespace orvik_vm::stark::quotient
