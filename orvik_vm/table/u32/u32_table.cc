/*
 * Builds the U32 table in three steps that run in order: fill, pad, extend. Fill starts a section
 * for each recorded operation and lets u32_section_next_row complete it, first forward by halving
 * the operands until they are used up, then backward to work out the results, so the answer
 * arrives in the section's first row. Pad repeats a template based on the last filled row, and
 * extend reads the whole main view to keep a running sum over the section starts. The steps pass
 * data on only through the main view, and each checks its views before touching them.
 */
#include "orvik_vm/table/u32/u32_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_isa/instruction/instruction.h"

namespace orvik_vm::table::u32 {
namespace {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using orvik_isa::instruction::InstructionKind;
using Col = orvik_air::table::U32MainColumn;

constexpr std::size_t kNumColumns = orvik_air::table::kColumnCount<Col>;
// Sections of u32 operands have at most 33 rows; (ShiftCount - 33) is never 0 in them.
constexpr std::size_t kMaxShiftCount = 33;

BFieldElement& at(U32Row& row, Col c) { return row[local_index(c)]; }
BFieldElement at(const U32Row& row, Col c) { return row[local_index(c)]; }

// (k - 33)^-1 for k = 0 .. 32.
BFieldElement shift_count_minus_33_inverse(uint64_t shift_count) {
  // Built on the first call and kept, so ordinary sections cost no inversion per row for this
  // column. The value k - 33 runs from -33 to -1 and never hits 0.
  static const std::array<BFieldElement, kMaxShiftCount> inverses = [] {
    std::array<BFieldElement, kMaxShiftCount> out{};
    for (std::size_t k = 0; k < kMaxShiftCount; ++k) {
      out[k] = (BFieldElement(k) - BFieldElement(kMaxShiftCount)).inverse();
    }
    return out;
  }();
  if (shift_count < kMaxShiftCount) return inverses[shift_count];
  // Only operands of 2^32 or more get here; 33 itself panics on the inverse of zero.
  return (BFieldElement(shift_count) - BFieldElement(kMaxShiftCount)).inverse();
}

// v >> 1 for the canonical value v, as (v - (v & 1)) / 2 in the field.
BFieldElement shift_right(BFieldElement v, uint64_t low_bit) {
  // Taking the low bit off first makes the value even, so the field's half is the integer half: 5
  // gives (5 - 1) / 2 = 2. Halving 5 itself would give a large field element instead.
  static const BFieldElement kHalf = BFieldElement(2).inverse();
  return (v - BFieldElement(low_bit)) * kHalf;
}

InstructionKind u32_instruction(const U32Row& row) {
  const uint64_t opcode = at(row, Col::CurrentInstruction).value();
  // Must come before the cast to 32 bits: 2^32 + 4 would be cut to 4 and pass for split.
  LUMERA_CHECK(opcode <= std::numeric_limits<uint32_t>::max(), "Unknown instruction");
  const auto instruction =
      orvik_isa::instruction::instruction_from_opcode(static_cast<uint32_t>(opcode));
  LUMERA_CHECK(instruction.has_value(), "Unknown instruction");
  switch (instruction->kind()) {
    case InstructionKind::Split:
    case InstructionKind::Lt:
    case InstructionKind::And:
    case InstructionKind::Log2Floor:
    case InstructionKind::Pow:
    case InstructionKind::PopCount: return instruction->kind();
    default:
      throw lumera::Panic("Must be u32 instruction, not " + instruction->to_string(),
                          lumera::Panic::Text::kFormatted);
  }
}

// The result of a section's last row, whose operands are used up.
BFieldElement end_result(InstructionKind kind, const U32Row& row) {
  switch (kind) {
    // A result of 2 means that no differing bit has been met yet, and result_from_next settles it
    // further up. With ShiftCount 0 the last row is also the first, so no row above is left to
    // settle it.
    case InstructionKind::Lt:
      // Both operands 0 from the start: not less.
      return BFieldElement(at(row, Col::ShiftCount).is_zero() ? 0 : 2);
    case InstructionKind::Log2Floor: return -BFieldElement::one();
    case InstructionKind::Pow: return BFieldElement::one();
    default: return BFieldElement();  // split, and, pop_count
  }
}

// The result of row r from its successor's: lb and rb are r's operands' low bits.
BFieldElement result_from_next(InstructionKind kind, const U32Row& r, const U32Row& n, uint64_t lb,
                               uint64_t rb) {
  const BFieldElement next = at(n, Col::Result);
  switch (kind) {
    case InstructionKind::Split: return next;
    case InstructionKind::Lt: {
      const uint64_t v = next.value();
      // The rows are visited from the highest bits down, so the first difference met decides and
      // is passed on unchanged. For 2 < 3 the results from the last row up are 2, 2, 1.
      if (v == 0 || v == 1) return next;
      LUMERA_CHECK(v == 2, "Invalid state");
      if (lb == 0 && rb == 1) return BFieldElement(1);
      if (lb == 1 && rb == 0) return BFieldElement(0);
      // Equal low bits leave the question open, unless this is the section's first row: then all
      // bits were equal and the answer is no, so 5 < 5 gives 0.
      const uint64_t is_start = at(r, Col::IsSectionStart).value();
      LUMERA_CHECK(is_start <= 1, "Invalid state");
      return BFieldElement(is_start == 1 ? 0 : 2);
    }
    // Rebuilds the number from its top bit: 6 and 3 gives 0, 0, 1, 2 from the last row up.
    case InstructionKind::And: return BFieldElement(2) * next + BFieldElement(lb * rb);
    case InstructionKind::Log2Floor:
      if (at(r, Col::LeftOperand).is_zero()) return -BFieldElement::one();
      // This row holds the highest set bit, so its ShiftCount is the logarithm: 6 shrinks to 3, 1
      // and 0, and the row with 1 has ShiftCount 2.
      if (at(n, Col::LeftOperand).is_zero()) return at(r, Col::ShiftCount);
      return next;
    // Square and multiply over the exponent's bits from the top: 3^5 starts at 1, then 1 * 1 * 3 =
    // 3, 3 * 3 = 9 and 9 * 9 * 3 = 243.
    case InstructionKind::Pow: return rb == 1 ? next * next * at(r, Col::LeftOperand) : next * next;
    case InstructionKind::PopCount: return next + BFieldElement(lb);
    default: break;
  }
  lumera::panic("Must be u32 instruction");  // u32_instruction admits only the six
}

}  // namespace

static_assert(master_table::TraceTable<U32Table>);

std::vector<U32Row> u32_section_next_row(std::vector<U32Row> section) {
  LUMERA_CHECK(!section.empty(), "a u32 section has at least one row");
  const InstructionKind kind = u32_instruction(section.back());
  const bool is_pow = kind == InstructionKind::Pow;
  const std::size_t first = section.size() - 1;

  // Forward: one more row per operand bit, until the operands are used up.
  while (true) {
    const U32Row& r = section.back();
    // pow stops on its exponent alone: its base is never shifted, so waiting for a non-zero base
    // to reach 0 would loop forever.
    if ((at(r, Col::LeftOperand).is_zero() || is_pow) && at(r, Col::RightOperand).is_zero()) {
      break;
    }
    // The copy carries the instruction, and for pow the base, into the new row. It is a separate
    // row because push_back may move the vector's storage, after which r must not be used.
    U32Row n = r;
    const uint64_t lb = at(r, Col::LeftOperand).value() & 1;
    const uint64_t rb = at(r, Col::RightOperand).value() & 1;
    const uint64_t shift_count = at(r, Col::ShiftCount).value() + 1;
    at(n, Col::IsSectionStart) = BFieldElement();
    at(n, Col::ShiftCount) = BFieldElement(shift_count);
    at(n, Col::ShiftCountMinus33Inverse) = shift_count_minus_33_inverse(shift_count);
    if (!is_pow) at(n, Col::LeftOperand) = shift_right(at(r, Col::LeftOperand), lb);
    at(n, Col::RightOperand) = shift_right(at(r, Col::RightOperand), rb);
    at(n, Col::LookupMultiplicity) = BFieldElement();
    section.push_back(n);
  }

  // Backward: the last row's end value, then each row's result from its successor's.
  U32Row& last = section.back();
  // The reference is taken only after the last push_back, so it stays valid through the backward
  // pass.
  at(last, Col::Result) = end_result(kind, last);
  at(last, Col::LeftOperandInverse) = at(last, Col::LeftOperand).inverse_or_zero();
  // The comparison uses a before the decrement, so the rows run from the last but one down to
  // `first`. With no row added it is false at once: a one-row section compares 0 > 0.
  for (std::size_t a = section.size() - 1; a-- > first;) {
    U32Row& r = section[a];
    const U32Row& n = section[a + 1];
    const uint64_t lb = at(r, Col::LeftOperand).value() & 1;
    const uint64_t rb = at(r, Col::RightOperand).value() & 1;
    at(r, Col::LeftOperandInverse) = at(r, Col::LeftOperand).inverse_or_zero();
    at(r, Col::RightOperandInverse) = at(r, Col::RightOperand).inverse_or_zero();
    at(r, Col::Result) = result_from_next(kind, r, n, lb, rb);
  }
  return section;
}

void U32Table::fill(MainView main, const aet::AlgebraicExecutionTrace& aet) {
  master_table::check_main_view(orvik_air::table::TableId::U32, main);
  std::size_t cursor = 0;
  for (const auto& [entry, count] : aet.u32_entries.entries()) {
    U32Row first{};
    at(first, Col::IsSectionStart) = BFieldElement::one();
    at(first, Col::ShiftCountMinus33Inverse) = shift_count_minus_33_inverse(0);
    at(first, Col::CurrentInstruction) = entry.instruction.opcode_b();
    at(first, Col::LeftOperand) = entry.lhs;
    at(first, Col::RightOperand) = entry.rhs;
    // Repeats of an operation share one section, and their number goes here as the factor of the
    // section's term in extend.
    at(first, Col::LookupMultiplicity) = BFieldElement(count);
    const std::vector<U32Row> section = u32_section_next_row({first});
    LUMERA_CHECK(cursor + section.size() <= main.n_rows(), "U32 table: the view is too short");
    for (const U32Row& row : section) {
      for (std::size_t c = 0; c < kNumColumns; ++c) main(cursor, c) = row[c];
      ++cursor;
    }
  }
}

void U32Table::pad(MainView main, std::size_t table_length) {
  master_table::check_main_view(orvik_air::table::TableId::U32, main);
  LUMERA_CHECK(table_length <= main.n_rows(), "U32 table: the view is too short");
  U32Row padding{};
  at(padding, Col::ShiftCountMinus33Inverse) = shift_count_minus_33_inverse(0);
  at(padding, Col::CurrentInstruction) =
      BFieldElement(orvik_isa::instruction::Instruction(InstructionKind::Split).opcode());
  // An empty table has no last row to read, and table_length - 1 would wrap around, so the split
  // template above stands.
  if (table_length > 0) {
    const std::size_t last = table_length - 1;
    const auto cell = [&](Col c) { return main(last, local_index(c)); };
    const BFieldElement instruction = cell(Col::CurrentInstruction);
    at(padding, Col::CurrentInstruction) = instruction;
    at(padding, Col::LeftOperand) = cell(Col::LeftOperand);
    at(padding, Col::LeftOperandInverse) = cell(Col::LeftOperandInverse);
    const bool is_lt =
        instruction == orvik_isa::instruction::Instruction(InstructionKind::Lt).opcode_b();
    // The single row of 0 < 0 ends in 0 where longer lt sections end in 2; the padding takes 2
    // after both.
    at(padding, Col::Result) = is_lt ? BFieldElement(2) : cell(Col::Result);
  }
  master_table::fill_rows(main, table_length, main.n_rows(), padding);
}

void U32Table::extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges) {
  master_table::check_views(orvik_air::table::TableId::U32, main, aux);
  const auto column = [&](Col c) { return main.contiguous_column(local_index(c)); };
  const auto is_start = column(Col::IsSectionStart);
  const auto lhs = column(Col::LeftOperand);
  const auto rhs = column(Col::RightOperand);
  const auto ci = column(Col::CurrentInstruction);
  const auto result = column(Col::Result);
  const auto multiplicity = column(Col::LookupMultiplicity);

  const XFieldElement indeterminate = challenges[ChallengeId::U32Indeterminate];
  const XFieldElement lhs_weight = challenges[ChallengeId::U32LhsWeight];
  const XFieldElement rhs_weight = challenges[ChallengeId::U32RhsWeight];
  const XFieldElement ci_weight = challenges[ChallengeId::U32CurrentInstructionWeight];
  const XFieldElement result_weight = challenges[ChallengeId::U32ResultWeight];

  // One inversion for all section starts.
  std::vector<XFieldElement> denominators;
  for (std::size_t i = 0; i < main.n_rows(); ++i) {
    if (!is_start[i].is_one()) continue;
    denominators.push_back(indeterminate - lhs_weight * lhs[i] - rhs_weight * rhs[i] -
                           ci_weight * ci[i] - result_weight * result[i]);
  }
  const std::vector<XFieldElement> inverses =
      lumera::math::batch_inversion(std::move(denominators));

  const std::span<XFieldElement> out = aux.contiguous_column(0);
  XFieldElement sum = XFieldElement::zero();
  std::size_t next_inverse = 0;
  for (std::size_t i = 0; i < main.n_rows(); ++i) {
    // This is the same test as in the loop that collected the denominators, so the n-th start
    // meets the n-th inverse. In other rows, padding included, the sum is carried on unchanged.
    if (is_start[i].is_one()) sum = sum + inverses[next_inverse++] * multiplicity[i];
    out[i] = sum;
  }
}

}  // namespace orvik_vm::table::u32
