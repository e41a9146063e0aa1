// The op-stack table: the transfers between stack register 15 and the op stack's underflow
// memory, sorted by (pointer, clock). It is a permutation of the processor's op-stack moves
// and a client of the clock-jump-difference lookup. Works on borrowed views of its own
// columns; fill is sequential, pad and extend run on the pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::op_stack {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

struct OpStackTable {
  // Writes the trace's underflow transfers in rows 0 .. m-1, stably sorted by (pointer,
  // clock), and returns Clock(i + 1) - Clock(i) for each pair of neighbouring rows with
  // equal pointers, in row order. Panics "assertion failed: index < dim" when the view has
  // fewer than m rows.
  [[nodiscard]] static std::vector<BFieldElement> fill(MainView main,
                                                       const aet::AlgebraicExecutionTrace& aet);

  // Fills rows m .. with the last filled row (a zero row at pointer 16 when m = 0) marked as
  // padding: ShrinkIndicator 2.
  static void pad(MainView main, std::size_t table_length);

  // Writes the permutation product and the clock-jump-difference log derivative.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// The aux column builders: each writes its column into `out`, one element per row of `main`
// (Panic when the heights differ).

// Row by row, the product over the non-padding rows so far (each row's own factor included)
// of OpStackIndeterminate - the weighted clock, shrink indicator, pointer and element.
void auxiliary_column_running_product_permutation_argument(ConstMainView main,
                                                           const challenges::Challenges& challenges,
                                                           std::span<XFieldElement> out);

// Row by row, the sum of 1 / (ClockJumpDifferenceLookupIndeterminate - clock difference)
// over the rows so far whose predecessor has the same pointer; from the first padding row on,
// the last sum.
void auxiliary_column_clock_jump_diff_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out);

}  // namespace orvik_vm::table::op_stack
