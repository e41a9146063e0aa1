// The constraint evaluators of the master tables. The bodies are generated at build time from
// constraint_set.air (see generator/); this header declares them. Pure functions of their
// arguments; safe on any thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/constraint_degrees.h"  // generated

namespace orvik_air::constraints {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// A read-only view of one row of a column-major table: element j lies at first[j * stride].
template <typename T>
class RowView {
 public:
  constexpr RowView(const T* first, size_t length, size_t stride)
      : first_(first), length_(length), stride_(stride) {}
  // A contiguous row.
  constexpr RowView(std::span<const T> row) : RowView(row.data(), row.size(), 1) {}  // NOLINT

  [[nodiscard]] constexpr size_t size() const { return length_; }
  [[nodiscard]] constexpr const T* data() const { return first_; }
  [[nodiscard]] constexpr size_t stride() const { return stride_; }
  // REQUIRES: j < size(); the evaluators check their largest index once, up front.
  [[nodiscard]] constexpr const T& operator[](size_t j) const { return first_[j * stride_]; }

 private:
  const T* first_;
  size_t length_;
  size_t stride_;
};

// A main row holds BFieldElements for the prover; the verifier's out-of-domain rows hold
// XFieldElements.
template <typename M>
using MainRow = RowView<M>;
using AuxRow = RowView<XFieldElement>;
// The 63 challenges, by index.
using ChallengeRow = std::span<const XFieldElement>;

// The evaluators write one value per constraint, in constraint order, into `out`, whose length
// must be the kind's count; a value is zero when the rows satisfy the constraint. A row view
// shorter than the largest index the evaluator reads plus one throws lumera::Panic
// "index out of bounds" before any value is written. M is BFieldElement or XFieldElement.

// Initial constraints (the first row): main columns up to 150, aux columns up to 48 and the
// challenges.
template <typename M>
void evaluate_initial_constraints(MainRow<M> main, AuxRow aux, ChallengeRow challenges,
                                  std::span<XFieldElement> out);

// Consistency constraints (every row alone): main columns up to 168; each value is a
// base-field value v returned as (v, 0, 0) when M is BFieldElement.
template <typename M>
void evaluate_consistency_constraints(MainRow<M> main, std::span<XFieldElement> out);

// Transition constraints (a row and its successor): current main columns up to 378, current
// aux columns up to 86, next main columns up to 148, next aux columns up to 48 and the
// challenges. Values 0..279 are base-field values returned as (v, 0, 0) when M is
// BFieldElement and the aux row and challenges lie in the base field.
template <typename M>
void evaluate_transition_constraints(MainRow<M> main, AuxRow aux, MainRow<M> next_main,
                                     AuxRow next_aux, ChallengeRow challenges,
                                     std::span<XFieldElement> out);

// Terminal constraints (the last row): main columns up to 148, aux columns up to 48 and the
// challenges.
template <typename M>
void evaluate_terminal_constraints(MainRow<M> main, AuxRow aux, ChallengeRow challenges,
                                   std::span<XFieldElement> out);

// The weighted sums sum_k weights[k] * value_k of the values above over main rows of
// BFieldElement, for the quotients: equal to the weighted sum of what the evaluators write, with
// one reduction at the end. `weights` must hold the kind's count, else Panic "weights have the
// wrong length"; short row views throw as above.
[[nodiscard]] XFieldElement evaluate_initial_constraints_weighted(
    MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
    std::span<const XFieldElement> weights);
[[nodiscard]] XFieldElement evaluate_consistency_constraints_weighted(
    MainRow<BFieldElement> main, std::span<const XFieldElement> weights);
[[nodiscard]] XFieldElement evaluate_transition_constraints_weighted(
    MainRow<BFieldElement> main, AuxRow aux, MainRow<BFieldElement> next_main, AuxRow next_aux,
    ChallengeRow challenges, std::span<const XFieldElement> weights);
[[nodiscard]] XFieldElement evaluate_terminal_constraints_weighted(
    MainRow<BFieldElement> main, AuxRow aux, ChallengeRow challenges,
    std::span<const XFieldElement> weights);

// The same, into a newly allocated vector of the kind's count.
template <typename M>
[[nodiscard]] std::vector<XFieldElement> evaluate_initial_constraints(MainRow<M> main, AuxRow aux,
                                                                      ChallengeRow challenges);
template <typename M>
[[nodiscard]] std::vector<XFieldElement> evaluate_consistency_constraints(MainRow<M> main);
template <typename M>
[[nodiscard]] std::vector<XFieldElement> evaluate_terminal_constraints(MainRow<M> main, AuxRow aux,
                                                                       ChallengeRow challenges);
template <typename M>
[[nodiscard]] std::vector<XFieldElement> evaluate_transition_constraints(
    MainRow<M> main, AuxRow aux, MainRow<M> next_main, AuxRow next_aux, ChallengeRow challenges);

}  // namespace orvik_air::constraints
