// The U32 table: one section of rows per distinct u32 operation of a run, decomposing the
// operands bit by bit so that the section's first row holds the operation's result. It
// serves the processor's u32 lookup. Works on borrowed views of its own columns; fill and
// extend are sequential, pad runs on the pool.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_air/table/table_column.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::u32 {

using lumera::math::BFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

// One row of the table, indexed by U32MainColumn.
using U32Row =
    std::array<BFieldElement, orvik_air::table::kColumnCount<orvik_air::table::U32MainColumn>>;

struct U32Table {
  // Writes one section per u32 entry of the trace, in the entries' order, from row 0 on.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet);

  // Writes every row from `table_length` on with one template row: CurrentInstruction 4
  // (split) and ShiftCountMinus33Inverse (0 - 33)^-1, or, after a last section, that row's
  // CurrentInstruction, LeftOperand and its inverse, and its Result (2 after an lt section).
  static void pad(MainView main, std::size_t table_length);

  // Writes the lookup's server log derivative: in every row, the sum over the section starts
  // so far of LookupMultiplicity / (U32Indeterminate - the weighted operands, instruction and
  // result).
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// Completes a section from its last row on: appends one row per operand bit (each shifting
// both operands right by one bit, the base of pow staying), then fills the inverses and
// results of those rows from the last up to the given last row; earlier rows stay as given.
// REQUIRES: a non-empty section. Panics "Unknown instruction" when CurrentInstruction is no
// opcode, "Must be u32 instruction, not <instruction>" for an instruction but the six, and
// "Invalid state" for an lt section in a state no operands produce.
[[nodiscard]] std::vector<U32Row> u32_section_next_row(std::vector<U32Row> section);

}  // namespace orvik_vm::table::u32
