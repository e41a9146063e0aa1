/*
 * Turns the recorded op-stack underflow transfers into sorted main rows, pads them down to the
 * view's last row and derives two running aux columns from them. The calls go fill, pad, extend:
 * pad repeats the last row that fill wrote, and both aux builders recognise padding by the shrink
 * indicator that pad sets. Sorting by pointer and then clock makes transfers of one stack position
 * neighbours, and both the returned clock differences and the log derivative rely on that
 * adjacency. The final product would be the same in another row order, though its intermediate
 * values would not.
 */
#include "orvik_vm/table/op_stack/op_stack_table.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/table_column.h"
#include "orvik_vm/table/master_table/clock_jump_difference_inverses.h"

namespace orvik_vm::table::op_stack {
namespace {

using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Col = orvik_air::table::OpStackMainColumn;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;
// The processor's side of the permutation puts an instruction bit in the shrink indicator's place,
// so 2 cannot be mistaken for a real transfer.
constexpr uint64_t kPaddingIndicator = 2;
// The op-stack pointer of an op stack holding just its 16 registers.
constexpr uint64_t kEmptyStackPointer = 16;

}  // namespace

static_assert(master_table::TraceTable<OpStackTable>);

std::vector<BFieldElement> OpStackTable::fill(MainView main,
                                              const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::OpStack, main);
  const aet::Table& trace = aet.op_stack_underflow_trace;
  LUMERA_CHECK(trace.n_columns() == kNumColumns, "op-stack table: trace rows must have 4 columns");
  const std::size_t m = trace.n_rows();
  // A trace that exactly fills the view is accepted; pad then has an empty range to write.
  LUMERA_CHECK(m <= main.n_rows(), "assertion failed: index < dim");

  const std::size_t pointer = local_index(Col::OpStackPointer);
  const std::size_t clock = local_index(Col::Clock);
  // Row indices are sorted instead of rows, so each row is copied once, from the trace straight to
  // its final place.
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Recorded (clock, pointer) pairs (5, 20), (2, 18), (9, 20) give the order 1, 0, 2. Rows that
  // tie on both keys keep their recorded order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const uint64_t pa = trace.at(a, pointer).value(), pb = trace.at(b, pointer).value();
    if (pa != pb) return pa < pb;
    return trace.at(a, clock).value() < trace.at(b, clock).value();
  });
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t c = 0; c < kNumColumns; ++c) main(i, c) = trace.at(order[i], c);
  }

  // The differences are read back from `main`, so this has to follow the copy loop. Passing m
  // keeps the rows below the transfers, which fill has not written, out of the result.
  return master_table::clock_jump_differences(main.column(pointer), main.column(clock), m);
}

void OpStackTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::OpStack, main);
  // With no transfers, row 0 serves as the template although fill wrote nothing there, so the
  // padding's clock and element are whatever the view already holds; a zero row needs a view that
  // starts zeroed.
  const std::size_t template_row = table_length == 0 ? 0 : table_length - 1;
  LUMERA_CHECK(template_row < main.n_rows(), "assertion failed: index < dim");
  // The template is copied out of the view first, because for an empty table fill_rows overwrites
  // row 0 itself.
  std::array<BFieldElement, kNumColumns> padding;
  for (std::size_t c = 0; c < kNumColumns; ++c) padding[c] = main(template_row, c);
  padding[local_index(Col::ShrinkIndicator)] = BFieldElement(kPaddingIndicator);
  if (table_length == 0)
    padding[local_index(Col::OpStackPointer)] = BFieldElement(kEmptyStackPointer);

  master_table::fill_rows(main, table_length, main.n_rows(), padding);
}

void OpStackTable::extend(ConstMainView main, AuxView aux,
                          const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::OpStack, main, aux);
  using Aux = orvik_air::table::OpStackAuxColumn;
  master_table::extend_columns(main, aux, challenges,
                               {{local_index(Aux::RunningProductPermArg),
                                 auxiliary_column_running_product_permutation_argument},
                                {local_index(Aux::ClockJumpDifferenceLookupLogDerivative),
                                 auxiliary_column_clock_jump_diff_lookup_log_derivative}});
}

void auxiliary_column_running_product_permutation_argument(ConstMainView main,
                                                           const challenges::Challenges& challenges,
                                                           std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto clock = column(Col::Clock);
  const auto shrink = column(Col::ShrinkIndicator);
  const auto pointer = column(Col::OpStackPointer);
  const auto element = column(Col::UnderflowElement);
  const XFieldElement indeterminate = challenges[ChallengeId::OpStackIndeterminate];
  const XFieldElement clock_weight = challenges[ChallengeId::OpStackClockWeight];
  const XFieldElement shrink_weight = challenges[ChallengeId::OpStackShrinkIndicatorWeight];
  const XFieldElement pointer_weight = challenges[ChallengeId::OpStackPointerWeight];
  const XFieldElement element_weight = challenges[ChallengeId::OpStackUnderflowElementWeight];

  XFieldElement product = XFieldElement::one();
  for (std::size_t i = 0; i < main.n_rows(); ++i) {
    // Padding rows add no factor and repeat the product, so the last row holds it over all
    // transfers, ready to be compared with the processor's matching column.
    if (shrink[i].value() != kPaddingIndicator) {
      // The transfer (clock 2, shrink 0, pointer 18, element 12) gives the factor indeterminate -
      // (2 * clock_weight + 18 * pointer_weight + 12 * element_weight).
      const XFieldElement compressed = clock_weight * clock[i] + shrink_weight * shrink[i] +
                                       pointer_weight * pointer[i] + element_weight * element[i];
      product = product * (indeterminate - compressed);
    }
    out[i] = product;
  }
}

void auxiliary_column_clock_jump_diff_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto clock = column(Col::Clock);
  const auto shrink = column(Col::ShrinkIndicator);
  const auto pointer = column(Col::OpStackPointer);
  // Padding has to be one block at the end, since its first row is taken as the number of real
  // rows. Without padding, find returns the end and that number is the full height.
  const auto first_padding_row =
      std::find(shrink.begin(), shrink.end(), BFieldElement(kPaddingIndicator));
  master_table::clock_jump_difference_log_derivative(
      pointer, clock, challenges[ChallengeId::ClockJumpDifferenceLookupIndeterminate],
      static_cast<std::size_t>(first_padding_row - shrink.begin()), out);
}

}  // namespace orvik_vm::table::op_stack
