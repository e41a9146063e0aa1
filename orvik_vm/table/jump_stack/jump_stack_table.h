// The jump-stack table: the processor's cycles regrouped by jump-stack pointer (every cycle
// at pointer 0 in clock order, then those at pointer 1, ...). It is a permutation of the
// processor's jump-stack columns and a client of the clock-jump-difference lookup. Works on
// borrowed views of its own columns; fill is sequential, pad and extend run on the pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::jump_stack {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

struct JumpStackTable {
  // Writes the n processor cycles grouped by jump-stack pointer in rows 0 .. n-1 and returns
  // Clock(i + 1) - Clock(i) for each pair of neighbouring rows of one group, in row order.
  // Panics "JSP must increase by at most 1 per execution step." for a pointer above the
  // number of groups opened so far.
  [[nodiscard]] static std::vector<BFieldElement> fill(MainView main,
                                                       const aet::AlgebraicExecutionTrace& aet);

  // Extends the last cycle's group by the padding rows, copies of the last cycle's row with
  // clocks n .. H-1; the groups of higher pointers move to the bottom of the table. Panics
  // "Processor Table must have at least 1 row." for n = 0 and "Jump Stack Table must contain
  // row with clock cycle equal to max cycle." when no row has clock n - 1.
  static void pad(MainView main, std::size_t table_length);

  // Writes the permutation product and the clock-jump-difference log derivative.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// The aux column builders: each writes its column into `out`, one element per row of `main`
// (Panic when the heights differ).

// Row by row, the product over all rows so far (each row's own factor included) of
// JumpStackIndeterminate - the weighted clock, instruction, pointer, origin and destination.
void auxiliary_column_running_product_permutation_argument(ConstMainView main,
                                                           const challenges::Challenges& challenges,
                                                           std::span<XFieldElement> out);

// Row by row, the sum of 1 / (ClockJumpDifferenceLookupIndeterminate - clock difference)
// over the rows so far whose predecessor has the same pointer, padding rows included.
void auxiliary_column_clock_jump_diff_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out);

}  // namespace orvik_vm::table::jump_stack
