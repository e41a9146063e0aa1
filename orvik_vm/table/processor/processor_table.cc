/*
 * Copies an execution trace into the processor table's main columns, extends it to the full height
 * with padding rows, and turns a row back into an instruction. fill must run before pad: pad takes
 * the last trace row as its template and adds to a multiplicity that fill would overwrite. Both
 * write through the caller's view and keep no state of their own.
 */
#include "orvik_vm/table/processor/processor_table.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/table_column.h"

namespace orvik_vm::table::processor {
namespace {

using orvik_air::table::local_index;
using Col = orvik_air::table::ProcessorMainColumn;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;

}  // namespace

void ProcessorTable::fill(MainView main, const aet::AlgebraicExecutionTrace& aet,
                          ClkJumpDiffs clk_jump_diffs) {
  master_table::check_main_view(orvik_air::table::TableId::Processor, main);
  const aet::Table& trace = aet.processor_trace;
  LUMERA_CHECK(trace.n_columns() == kNumColumns,
               "processor table: trace rows must have 39 columns");
  const std::size_t n = trace.n_rows();
  // The view may be taller than the trace; rows from n on are left for pad.
  LUMERA_CHECK(n <= main.n_rows(), "assertion failed: index < dim");

  // Row k has clock k, so the count of differences equal to k lands in row k.
  std::vector<uint64_t> multiplicities(n, 0);
  for (const std::vector<BFieldElement>* diffs :
       {&clk_jump_diffs.op_stack, &clk_jump_diffs.ram, &clk_jump_diffs.jump_stack}) {
    for (const BFieldElement d : *diffs) {
      const uint64_t k = d.value();
      // Guards the index below. With n = 4, differences 1, 1 and 3 give the counts 0, 2, 0, 1.
      LUMERA_CHECK(k < n, "processor table: clock-jump difference out of bounds");
      ++multiplicities[k];
    }
  }
  for (std::size_t c = 0; c < kNumColumns; ++c) {
    const std::span<BFieldElement> column = main.contiguous_column(c);
    for (std::size_t r = 0; r < n; ++r) column[r] = trace.at(r, c);
  }
  // Comes after the copy, which also wrote the trace's own values into this column.
  const std::span<BFieldElement> multiplicity =
      main.contiguous_column(local_index(Col::ClockJumpDifferenceLookupMultiplicity));
  for (std::size_t r = 0; r < n; ++r) multiplicity[r] = BFieldElement(multiplicities[r]);
}

void ProcessorTable::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::Processor, main);
  const std::size_t n = table_length;
  const std::size_t height = main.n_rows();
  LUMERA_CHECK(n > 0, "Processor Table must have at least one row.");
  // Two rows are the minimum because row 1 is always updated at the end.
  LUMERA_CHECK(n <= height && height >= 2, "assertion failed: index < dim");

  std::array<BFieldElement, kNumColumns> padding;
  for (std::size_t c = 0; c < kNumColumns; ++c) padding[c] = main(n - 1, c);
  padding[local_index(Col::IsPadding)] = BFieldElement::one();
  padding[local_index(Col::ClockJumpDifferenceLookupMultiplicity)] = BFieldElement();
  const std::span<BFieldElement> clock = main.contiguous_column(local_index(Col::Clock));
  // The template carries clock n - 1 into every padding row, so the clocks have to be rewritten
  // afterwards.
  master_table::fill_rows(main, n, height, padding);
  for (std::size_t r = n; r < height; ++r) clock[r] = BFieldElement(r);
  // The padding rows' clock jumps of 1 in the jump-stack table are looked up in row 1.
  BFieldElement& row_1 = main(1, local_index(Col::ClockJumpDifferenceLookupMultiplicity));
  // Added last and on top of the present count, since row 1 may itself be padding: with n = 1 and
  // height 8 it was just reset to 0 and becomes 7. With n equal to the height nothing changes.
  row_1 = row_1 + BFieldElement(height - n);
}

std::optional<orvik_isa::instruction::Instruction> instruction_from_row(ConstMainRow row) {
  LUMERA_CHECK(row.size() > local_index(Col::NextInstructionOrArgument),
               "processor table: a row has at least 5 columns");
  const auto instruction =
      orvik_isa::instruction::instruction_from_opcode(row[local_index(Col::CurrentInstruction)]);
  if (!instruction) return std::nullopt;
  // Without an argument, the next column is ignored, whatever it holds.
  if (!instruction->has_arg()) return *instruction;
  const auto with_arg = orvik_isa::instruction::change_arg(
      *instruction, row[local_index(Col::NextInstructionOrArgument)]);
  if (!with_arg) return std::nullopt;
  return *with_arg;
}

}  // namespace orvik_vm::table::processor
