// CosetTable: a trace table's columns evaluated in their own storage on cosets of the trace
// domain's length, one coset at a time, instead of in a working table beside them. While a
// CosetTable lives, the columns hold their interpolants' coefficients; `enter` turns them into
// the randomized interpolants' values on a coset and `leave` turns them back, exactly. Leading
// columns may keep their coefficients in a list beside the table instead: `enter` evaluates
// those from the list and `leave` has nothing to undo for them. When it is destroyed (also
// during unwinding), the columns hold their values again.
//
// The owner's thread enters and leaves; every transform fans out to the pool, one column per
// task. The values do not depend on the thread count.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

namespace orvik_vm::lde {

using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using matrix_helper::Matrix;
using matrix_helper::MatrixView;

template <typename FF>
class CosetTable {
 public:
  // Takes the columns (column-major, n rows: the values on the trace domain <w> of n points,
  // offset 1) and each column's trace randomizer r_c; turns the columns into their
  // interpolants' coefficients, those of the first `kept_columns` columns (at most all) into a
  // list of n x kept_columns elements beside the table, the columns keeping their values until
  // the first `enter`; when that list cannot be allocated, no column keeps one. Throws Panic
  // "trace columns and randomizers differ in count", "column is not contiguous" and "the
  // columns' length must be a power of two" before touching the columns.
  CosetTable(MatrixView<FF> columns, std::vector<Polynomial<FF>> randomizers,
             std::size_t kept_columns = 0);
  ~CosetTable();
  CosetTable(const CosetTable&) = delete;
  CosetTable& operator=(const CosetTable&) = delete;

  // Column c becomes p_c + Z * r_c on the points offset * w^j, j = 0 .. n - 1, p_c its
  // interpolant and Z = offset^n - 1 the trace zerofier's single value there. Leaves the coset
  // entered before, if any.
  void enter(BFieldElement offset);
  // The columns that keep no list hold the coefficients again; nothing when no coset is
  // entered. The kept columns hold anything until the next `enter`.
  void leave();

  // Base-field word `word` of the rows' values on the coset offset * <w>, as `enter` would
  // make them (word t of column c for word = c k + t, k the words per element), written into
  // `out` while the columns keep their coefficients; any number of threads may write distinct
  // lists at once. Panics "a coset is entered" while one is, and "one value per row is needed"
  // unless `out` has n entries.
  void write_coset_words(std::size_t word, BFieldElement offset,
                         std::span<BFieldElement> out) const;

  // The columns, holding the entered coset's values.
  [[nodiscard]] MatrixView<const FF> values() const { return columns_; }

  // How many leading columns keep their coefficients beside the table.
  [[nodiscard]] std::size_t kept_columns() const { return kept_.n_columns(); }

 private:
  MatrixView<FF> columns_;
  std::vector<Polynomial<FF>> randomizers_;
  Matrix<FF> kept_;                      // column-major, the kept columns' coefficients
  std::optional<BFieldElement> offset_;  // of the coset entered
};

}  // namespace orvik_vm::lde
