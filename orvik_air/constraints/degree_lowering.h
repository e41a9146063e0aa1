// The degree-lowering fills: main columns 149..150 (initial), 151..168 (consistency) and
// 169..378 (transition), aux columns 49..86 (transition), each derived column set to the polynomial
// that its defining constraint ties it to. The per-row bodies are generated from
// constraint_set.air, like the evaluators. Safe on any thread for disjoint rows.
#pragma once

#include <cstddef>
#include <span>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/constraints/evaluators.h"

namespace orvik_air::constraints {

using lumera::math::BFieldElement;

// A writable view of one row of a column-major table: element j lies at first[j * stride].
template <typename T>
class MutableRowView {
 public:
  constexpr MutableRowView(T* first, size_t length, size_t stride)
      : first_(first), length_(length), stride_(stride) {}

  [[nodiscard]] constexpr size_t size() const { return length_; }
  // REQUIRES: j < size(); the fills check their largest index once, up front.
  [[nodiscard]] constexpr T& operator[](size_t j) const { return first_[j * stride_]; }

 private:
  T* first_;
  size_t length_;
  size_t stride_;
};

// Writes InitialDegreeLowering0..1 (main columns 149..150) of the row from its columns
// 0..148. Throws lumera::Panic "index out of bounds" for a row shorter than 151.
void fill_initial_degree_lowering(MutableRowView<BFieldElement> main);

// Writes ConsistencyDegreeLowering0..17 (main columns 151..168) of the row from its columns
// 0..150. Throws lumera::Panic "index out of bounds" for a row shorter than 169.
void fill_consistency_degree_lowering(MutableRowView<BFieldElement> main);

// Writes TransitionDegreeLowering0..209 (main columns 169..378) of the row from its columns
// 0..148 and those of the next row. Throws lumera::Panic "index out of bounds" for a row
// shorter than 379 or a next row shorter than 148.
void fill_transition_degree_lowering(MutableRowView<BFieldElement> main,
                                     MainRow<BFieldElement> next_main);

// Writes AuxTransitionDegreeLowering0..37 (aux columns 49..86) of the aux row from the main
// rows (transition columns filled), the aux columns 0..48 of both rows and the challenges.
void fill_aux_transition_degree_lowering(MainRow<BFieldElement> main,
                                         MainRow<BFieldElement> next_main,
                                         MutableRowView<XFieldElement> aux, AuxRow next_aux,
                                         ChallengeRow challenges);

// Both sections, the initial one first, on every row of a column-major main table of n_rows
// rows (element (r, c) at matrix[c * n_rows + r]), in parallel over rows on the pool. Throws
// lumera::Panic when the table does not have 379 columns.
void fill_initial_and_consistency_degree_lowering(std::span<BFieldElement> matrix, size_t n_rows);

// The derived columns of the master main table.
struct DegreeLoweringTable {
  // Writes main columns 149..378 of a column-major main table of n_rows rows and n_columns
  // columns (element (r, c) at matrix[c * n_rows + r]): the initial and consistency sections
  // in every row, then the transition section in rows 0 .. n_rows − 2 from each row and the
  // next; the last row's transition columns keep their value. Each section runs in parallel
  // over rows on the pool and is complete before the next starts. Writes no column below 149.
  // Throws lumera::Panic, before writing anything, when n_columns is not 379 ("assertion
  // `left == right` failed" with left 379 and right n_columns, as the aux fill words it) or the
  // matrix does not hold n_rows × n_columns cells (n_rows ≥ 1).
  static void fill_derived_main_columns(std::span<BFieldElement> matrix, size_t n_rows,
                                        size_t n_columns);

  // Writes aux columns 49..86 of rows 0 .. aux_rows − 2 of a column-major aux table from the
  // main table (derived columns filled), the aux columns 0..48 of each row and the next, and
  // the challenges, in parallel over rows on the pool; the last row and every other column keep
  // their values. Throws lumera::Panic "assertion `left == right` failed" with both values,
  // before writing anything, unless the main table has 379 columns, the aux table 88 and both
  // the same number of rows, checked in this order (the required count first, for the rows the
  // main table's count first); and unless each span holds its rows × columns cells.
  static void fill_derived_aux_columns(std::span<const BFieldElement> main, size_t main_rows,
                                       size_t main_columns, std::span<XFieldElement> aux,
                                       size_t aux_rows, size_t aux_columns,
                                       ChallengeRow challenges);
};

}  // namespace orvik_air::constraints
