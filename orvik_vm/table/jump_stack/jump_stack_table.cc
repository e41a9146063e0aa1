/*
 * Regroups the processor's cycles by jump-stack pointer and derives two auxiliary columns from the
 * result. The steps run in the order fill, pad, extend: fill writes rows 0 .. n-1 and returns the
 * clock differences inside the groups, pad stretches the group of the last cycle until the table
 * is full, and extend reads the full height. The main table carries the state from one step to the
 * next, so pad finds the last cycle by searching the Clock column rather than by being told its
 * row.
 */
#include "orvik_vm/table/jump_stack/jump_stack_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/table_column.h"
#include "orvik_vm/table/master_table/clock_jump_difference_inverses.h"

namespace orvik_vm::table::jump_stack {
namespace {

using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using Col = orvik_air::table::JumpStackMainColumn;
using Processor = orvik_air::table::ProcessorMainColumn;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;

// The jump-stack columns of a processor row, in table column order.
constexpr std::array<Processor, kNumColumns> kFromProcessor = {
    Processor::Clock, Processor::CurrentInstruction, Processor::JumpStackPointer,
    Processor::JumpStackOrigin, Processor::JumpStackDestination};
// One index c serves as table column, as position in kFromProcessor and as position in the
// challenge weights, so those lists must keep the enum's order. The check pins the first and the
// last column.
static_assert(local_index(Col::Clock) == 0 && local_index(Col::JumpStackDestination) == 4);

}  // namespace

static_assert(master_table::TraceTable<JumpStackTable>);

std::vector<BFieldElement> JumpStackTable::fill(MainView main,
                                                const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::JumpStack, main);
  const aet::Table& trace = aet.processor_trace;
  LUMERA_CHECK(trace.n_columns() > local_index(Processor::JumpStackDestination),
               "jump-stack table: processor rows are too short");
  const std::size_t n = trace.n_rows();
  LUMERA_CHECK(n <= main.n_rows(), "assertion failed: index < dim");

  // The processor rows of each pointer, in clock order.
  std::vector<std::vector<std::size_t>> groups;
  const std::size_t jsp = local_index(Processor::JumpStackPointer);
  for (std::size_t r = 0; r < n; ++r) {
    const uint64_t j = trace.at(r, jsp).value();
    // A row may open the next group but not skip one, so the group count stays one above the
    // highest pointer seen and no group is empty. The first row must have pointer 0. Pointers 0,
    // 1, 1, 0 give the groups {0, 3} and {1, 2}.
    LUMERA_CHECK(j <= groups.size(), "JSP must increase by at most 1 per execution step.");
    if (j == groups.size()) groups.emplace_back();
    // Rows are visited in trace order, so each group stays ascending; the clock differences taken
    // later rely on that.
    groups[j].push_back(r);
  }

  std::size_t row = 0;
  for (const std::vector<std::size_t>& group : groups) {
    for (const std::size_t r : group) {
      for (std::size_t c = 0; c < kNumColumns; ++c) {
        main(row, c) = trace.at(r, local_index(kFromProcessor[c]));
      }
      ++row;
    }
  }
  LUMERA_CHECK(row == n, "jump-stack table: rows written differ from the processor rows");

  // Only the first n rows hold cycles at this point. For pointers 0, 0, 1, 1 with clocks 0, 3, 1,
  // 2 the result is 3 and 1; the step from 3 to 1 crosses into another group and is left out.
  return master_table::clock_jump_differences(main.column(local_index(Col::JumpStackPointer)),
                                              main.column(local_index(Col::Clock)), n);
}

void JumpStackTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::JumpStack, main);
  const std::size_t n = table_length;
  const std::size_t height = main.n_rows();
  // For n = 0 the unsigned n - 1 below would wrap around.
  LUMERA_CHECK(n > 0, "Processor Table must have at least 1 row.");
  LUMERA_CHECK(n <= height, "assertion failed: index < dim");
  const std::span<BFieldElement> clock = main.contiguous_column(local_index(Col::Clock));
  // The last cycle can sit in any group, so it is looked up by its clock, and only among the rows
  // that fill wrote.
  const auto last_cycle = std::find(clock.begin(), clock.begin() + static_cast<std::ptrdiff_t>(n),
                                    BFieldElement(n - 1));
  LUMERA_CHECK(last_cycle != clock.begin() + static_cast<std::ptrdiff_t>(n),
               "Jump Stack Table must contain row with clock cycle equal to max cycle.");
  // Rows 0 .. k stay in place. With clocks 0, 3, 1, 2 in a table of height 8, k is 1 and n_padding
  // is 4.
  const auto k = static_cast<std::size_t>(last_cycle - clock.begin());
  const std::size_t n_padding = height - n;

  // The groups above the last cycle's move below the padding rows, in the same order.
  for (std::size_t c = 0; c < kNumColumns; ++c) {
    const std::span<BFieldElement> column = main.contiguous_column(c);
    const auto begin = column.begin();
    // Source and target can overlap with the target lying lower in the table, so the copy must run
    // from the end. In the example rows 2 and 3 land in rows 6 and 7.
    std::copy_backward(begin + static_cast<std::ptrdiff_t>(k + 1),
                       begin + static_cast<std::ptrdiff_t>(n), column.end());
  }
  std::array<BFieldElement, kNumColumns> padding;
  for (std::size_t c = 0; c < kNumColumns; ++c) padding[c] = main(k, c);
  // Row k did not move, so it is still the template. This also writes the last cycle's clock into
  // each padding row, which is why the clocks are set afterwards.
  master_table::fill_rows(main, k + 1, k + 1 + n_padding, padding);
  // The clocks carry on from n - 1, so each padding row is a jump of 1 from the row above it.
  // These jumps are not among the differences that fill returned.
  for (std::size_t i = 0; i < n_padding; ++i) clock[k + 1 + i] = BFieldElement(n + i);
}

void JumpStackTable::extend(ConstMainView main, AuxView aux,
                            const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::JumpStack, main, aux);
  using Aux = orvik_air::table::JumpStackAuxColumn;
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
  // Listed in table column order, because the same c picks the weight and the column.
  constexpr std::array<ChallengeId, kNumColumns> kWeights = {
      ChallengeId::JumpStackClockWeight, ChallengeId::JumpStackCurrentInstructionWeight,
      ChallengeId::JumpStackPointerWeight, ChallengeId::JumpStackOriginWeight,
      ChallengeId::JumpStackDestinationWeight};
  std::array<XFieldElement, kNumColumns> weights;
  std::array<std::span<const BFieldElement>, kNumColumns> columns;
  for (std::size_t c = 0; c < kNumColumns; ++c) {
    weights[c] = challenges[kWeights[c]];
    columns[c] = main.contiguous_column(c);
  }
  const XFieldElement indeterminate = challenges[ChallengeId::JumpStackIndeterminate];

  XFieldElement product = XFieldElement::one();
  for (std::size_t i = 0; i < main.n_rows(); ++i) {
    XFieldElement compressed = XFieldElement::zero();
    for (std::size_t c = 0; c < kNumColumns; ++c)
      compressed = compressed + weights[c] * columns[c][i];
    // Multiplication commutes, so the last row's product does not depend on the order of the rows;
    // this lets the regrouped table agree with the processor's clock-ordered rows.
    product = product * (indeterminate - compressed);
    out[i] = product;
  }
}

void auxiliary_column_clock_jump_diff_lookup_log_derivative(
    ConstMainView main, const challenges::Challenges& challenges, std::span<XFieldElement> out) {
  master_table::check_aux_column(main, out);
  const auto clock = main.contiguous_column(local_index(Col::Clock));
  const auto pointer = main.contiguous_column(local_index(Col::JumpStackPointer));
  // The full height is passed, not the number of cycles, so the jumps of 1 between padding rows
  // add their terms as well.
  master_table::clock_jump_difference_log_derivative(
      pointer, clock, challenges[ChallengeId::ClockJumpDifferenceLookupIndeterminate],
      main.n_rows(), out);
}

}  // namespace orvik_vm::table::jump_stack
