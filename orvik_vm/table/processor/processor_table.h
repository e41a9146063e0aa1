// The processor table: one row per VM step (the state before the step), then padding rows
// that repeat the last step. It serves the clock-jump-difference lookup, whose multiplicities
// fill and pad count. Works on borrowed views of its own columns; fill is sequential, pad
// runs on the pool.
#pragma once

#include <cstddef>
#include <optional>

#include "lumera/math/b_field_element.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::processor {

using lumera::math::BFieldElement;
using master_table::AuxView;
using master_table::ClkJumpDiffs;
using master_table::ConstMainRow;
using master_table::ConstMainView;
using master_table::MainView;

struct ProcessorTable {
  // Copies the trace's n processor rows into rows 0 .. n-1 and sets each row's
  // ClockJumpDifferenceLookupMultiplicity to the number of clock-jump differences equal to
  // its clock. Panics when a difference is not below n or the view is too small.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet,
                   ClkJumpDiffs clk_jump_diffs);

  // Rows n .. H-1 repeat row n-1 with IsPadding 1, multiplicity 0 and Clock the row index;
  // row 1's multiplicity grows by H - n, the padding rows' jumps of 1 in the jump-stack table.
  // Panics "Processor Table must have at least one row." for n = 0.
  static void pad(MainView main, std::size_t table_length);

  // Writes the eleven argument columns from the padded main columns, one task per column:
  // the input and output evaluations, the instruction lookup, the op-stack, RAM and
  // jump-stack permutations, the hash input, hash digest and sponge evaluations, the u32
  // lookup and the clock-jump-difference server. The op-stack entry of register 15 - j
  // carries OpStackPointer + j.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// The instruction of a processor row, argument included, or nullopt when CurrentInstruction
// is no opcode or NextInstructionOrArgument no argument the instruction takes. Padding rows
// read back as the last step's instruction. Panics when the row has fewer than 5 columns.
[[nodiscard]] std::optional<orvik_isa::instruction::Instruction> instruction_from_row(
    ConstMainRow row);

}  // namespace orvik_vm::table::processor
