// What the nine execution tables share: the views of the master tables they work on, the
// clock-jump differences handed from the op-stack, RAM and jump-stack fills to the processor
// fill, and the `TraceTable` shape of their pad and extend routines. A table routine works on
// borrowed views of its own columns only, so the nine run in parallel on disjoint views.
#pragma once

#include <concepts>
#include <cstddef>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

namespace orvik_vm::table::master_table {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// A table's main columns (all rows of the master main table), writable or read-only, and its
// aux columns.
using MainView = matrix_helper::MatrixView<BFieldElement>;
using ConstMainView = matrix_helper::MatrixView<const BFieldElement>;
using AuxView = matrix_helper::MatrixView<XFieldElement>;
// One main row, as a strided view of a column-major view.
using ConstMainRow = matrix_helper::StridedSpan<const BFieldElement>;

// The clock-jump differences of the op-stack, RAM and jump-stack tables: for each row after
// the first of the same stack position or RAM address, its clock minus the previous row's.
struct ClkJumpDiffs {
  std::vector<BFieldElement> op_stack;
  std::vector<BFieldElement> ram;
  std::vector<BFieldElement> jump_stack;
};

// pad(main, unpadded_height) writes the rows from the unpadded height to the last row;
// extend(main, aux, challenges) writes every row of the aux columns from the padded main
// columns. (`fill` differs from table to table in what it takes and returns.)
template <typename Table>
concept TraceTable = requires(MainView main, ConstMainView const_main, AuxView aux,
                              const challenges::Challenges& challenges, std::size_t height) {
  { Table::pad(main, height) } -> std::same_as<void>;
  { Table::extend(const_main, aux, challenges) } -> std::same_as<void>;
};

}  // namespace orvik_vm::table::master_table
