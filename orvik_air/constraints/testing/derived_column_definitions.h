// Test-only: the derived main columns written over the master main row by column name
// (cur[ib(1)] is InstructionBit1 of the row, nxt[kHashMode] the hash table's Mode of the next
// row, cur[transition_dl(3)] the derived column TransitionDegreeLowering3), independently of
// the constraint source, in column order.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_air/table/table_column.h"

namespace orvik_air::constraints::test_definitions {

using lumera::math::BFieldElement;

// Master main-column indices of the columns the definitions read.
constexpr size_t ib(size_t i) {  // ProcessorTable.InstructionBit<i>
  // Adds i to the place of InstructionBit0 before mapping to the master row, which holds only
  // while the bit columns are declared one after another. The definitions use i = 0 to 6.
  return table::main_column(table::shifted(table::ProcessorMainColumn::InstructionBit0, i));
}
constexpr size_t st(size_t i) {  // ProcessorTable.StackRegister<i>
  // The definitions read registers 0 to 6. These helpers all return plain size_t indices, so
  // taking st for hv still compiles and shows up only as a wrong value.
  return table::main_column(table::shifted(table::ProcessorMainColumn::StackRegister0, i));
}
constexpr size_t hv(size_t i) {  // ProcessorTable.HelperVariable<i>
  return table::main_column(table::shifted(table::ProcessorMainColumn::HelperVariable0, i));
}
constexpr size_t state(size_t i) {  // HashTable.State<i>, i = 4..15
  // State4 is the base column, so state(4) has offset 0 and state(15) offset 11. An i below 4
  // wraps round in the unsigned subtraction and gives a meaningless offset.
  return table::main_column(table::shifted(table::HashMainColumn::State4, i - 4));
}
constexpr size_t initial_dl(size_t k) { return table::kMainInitialDegreeLowering.column(k); }
constexpr size_t consistency_dl(size_t k) {
  return table::kMainConsistencyDegreeLowering.column(k);
}
// k counts from zero within its own section: transition_dl(0), consistency_dl(0) and initial_dl(0)
// are three different master columns, so the prefix matters when a product is copied from one
// entry to another.
constexpr size_t transition_dl(size_t k) { return table::kMainTransitionDegreeLowering.column(k); }

inline constexpr size_t kInstructionPointer =
    table::main_column(table::ProcessorMainColumn::InstructionPointer);
// The processor, jump stack, hash and U32 tables each have a CurrentInstruction column with its
// own constant here. The constraints on one table must read that table's copy, and a mix-up would
// compile.
inline constexpr size_t kCurrentInstruction =
    table::main_column(table::ProcessorMainColumn::CurrentInstruction);
inline constexpr size_t kJumpStackClock = table::main_column(table::JumpStackMainColumn::Clock);
inline constexpr size_t kJumpStackCurrentInstruction =
    table::main_column(table::JumpStackMainColumn::CurrentInstruction);
inline constexpr size_t kJumpStackPointer =
    table::main_column(table::JumpStackMainColumn::JumpStackPointer);
inline constexpr size_t kHashMode = table::main_column(table::HashMainColumn::Mode);
inline constexpr size_t kHashCurrentInstruction =
    table::main_column(table::HashMainColumn::CurrentInstruction);
inline constexpr size_t kRoundNumber = table::main_column(table::HashMainColumn::RoundNumber);
inline constexpr size_t kIsSectionStart = table::main_column(table::U32MainColumn::IsSectionStart);
inline constexpr size_t kU32CurrentInstruction =
    table::main_column(table::U32MainColumn::CurrentInstruction);
inline constexpr size_t kLeftOperand = table::main_column(table::U32MainColumn::LeftOperand);
// Meant for products such as operand * inverse: 0 for operand 0 whatever this column holds, and 1
// for a nonzero operand with its true inverse. One minus that product then acts as a test for
// zero.
inline constexpr size_t kLeftOperandInverse =
    table::main_column(table::U32MainColumn::LeftOperandInverse);
inline constexpr size_t kRightOperand = table::main_column(table::U32MainColumn::RightOperand);
inline constexpr size_t kRightOperandInverse =
    table::main_column(table::U32MainColumn::RightOperandInverse);
inline constexpr size_t kResult = table::main_column(table::U32MainColumn::Result);

using Definition = std::function<BFieldElement(const std::vector<BFieldElement>&)>;
// Evaluate the entries in list order and write each result to the row at the paired index before
// running the next, because later products read earlier ones through `cur`. For instance,
// consistency_dl(16) reads entries 6, 9 and 11 of its section, and entry 11 reads entry 7. The
// base columns must be filled beforehand, and the vector must reach the highest index read.
inline std::vector<std::pair<size_t, Definition>> derived_column_definitions() {
  using V = const std::vector<BFieldElement>&;
  auto b = [](uint64_t v) { return BFieldElement(v); };
  // The lambdas capture b and one by value, so the returned functions stay usable after this call
  // ends. The row is only borrowed during each evaluation.
  const BFieldElement one = b(1);
  return {
      {initial_dl(0),
       [=](V cur) {
         // For bits this is nonzero only when bits 0 to 3 read 0, 1, 0, 0. A bit that must be 0
         // enters as (bit - 1), so the value is (-1) * 1 * (-1) * (-1) = -1. The sign is part of
         // the column and must be kept.
         return (cur[ib(0)] - one) * cur[ib(1)] * (cur[ib(2)] - one) * (cur[ib(3)] - one);
       }},
      {initial_dl(1),
       [=](V cur) {
         // Extends the product above to all seven bits without going past degree 4, since the
         // stored column counts as one factor. Bits 0, 1, 0, 0, 1, 0, 0 give 1 * (-1) * (-1) *
         // (-1) = -1; other bit patterns give 0.
         return cur[ib(4)] * (cur[ib(5)] - one) * (cur[ib(6)] - one) * cur[initial_dl(0)];
       }},
      {consistency_dl(0), [=](V cur) { return (cur[kRoundNumber] - one) * cur[kRoundNumber]; }},
      {consistency_dl(1),
       [=](V cur) {
         // Zero for rounds 1 to 4. Of the rounds 0 to 5 this leaves the two ends, where it has the
         // same value: (-1)(-2)(-3)(-4) = 24 at round 0 and 4 * 3 * 2 * 1 = 24 at round 5.
         return (cur[kRoundNumber] - one) * (cur[kRoundNumber] - b(2)) *
                (cur[kRoundNumber] - b(3)) * (cur[kRoundNumber] - b(4));
       }},
      {consistency_dl(2),
       [=](V cur) {
         // Zero for rounds 0, 2, 3 and 4, so it singles out 1 and 5 among 0 to 5. Round 1 gives
         // (-1)(-2)(-3) * 1 = -6 and round 5 gives 3 * 2 * 1 * 5 = 30.
         return (cur[kRoundNumber] - b(2)) * (cur[kRoundNumber] - b(3)) *
                (cur[kRoundNumber] - b(4)) * cur[kRoundNumber];
       }},
      {consistency_dl(3),
       [=](V cur) { return (cur[kRoundNumber] - b(2)) * cur[consistency_dl(0)]; }},
      {consistency_dl(4),
       [=](V cur) {
         // consistency_dl(0) brings in the roots 0 and 1, so of rounds 0 to 5 only round 2 stays
         // nonzero: (-1)(-2)(-3) * 2 = -12. Written out, this has degree 5 in the round number;
         // through the stored column it has degree 4.
         return (cur[kRoundNumber] - b(3)) * (cur[kRoundNumber] - b(4)) *
                (cur[kRoundNumber] - b(5)) * cur[consistency_dl(0)];
       }},
      {consistency_dl(5),
       [=](V cur) {
         // Zero for instructions 4 and 6. Entries 8 and 12 build on this product, and entries 13
         // and 15 do so through entry 8.
         return (cur[kU32CurrentInstruction] - b(4)) * (cur[kU32CurrentInstruction] - b(6));
       }},
      {consistency_dl(6), [=](V cur) { return cur[kLeftOperand] * cur[kLeftOperandInverse]; }},
      {consistency_dl(7),
       [=](V cur) {
         // The roots are 4, 12, 14 and 30. Entry 11 adds 28, which leaves 6 as the only one of the
         // six instruction values used in this section that does not vanish: -2304 here, and -2304
         // * (6 - 28) = 50688 there.
         return (cur[kU32CurrentInstruction] - b(12)) * (cur[kU32CurrentInstruction] - b(14)) *
                (cur[kU32CurrentInstruction] - b(30)) * (cur[kU32CurrentInstruction] - b(4));
       }},
      {consistency_dl(8),
       [=](V cur) { return (cur[kU32CurrentInstruction] - b(14)) * cur[consistency_dl(5)]; }},
      {consistency_dl(9), [=](V cur) { return cur[kRightOperand] * cur[kRightOperandInverse]; }},
      {consistency_dl(10),
       [=](V cur) { return (cur[kHashMode] - one) * (cur[kHashMode] - b(2)) * cur[kHashMode]; }},
      {consistency_dl(11),
       [=](V cur) { return (cur[kU32CurrentInstruction] - b(28)) * cur[consistency_dl(7)]; }},
      {consistency_dl(12),
       [=](V cur) {
         // With the roots 4 and 6 from entry 5, only instruction 14 is left among the six values:
         // 2 * (-14) * (-16) * (10 * 8) = 35840.
         return (cur[kU32CurrentInstruction] - b(12)) * (cur[kU32CurrentInstruction] - b(28)) *
                (cur[kU32CurrentInstruction] - b(30)) * cur[consistency_dl(5)];
       }},
      {consistency_dl(13),
       [=](V cur) {
         // Entry 8 brings in 4, 6 and 14, so this one singles out instruction 12: (-16) * (-18) *
         // (-2 * 8 * 6) = -27648. It differs from the entry above only in having 14 as a root
         // instead of 12.
         return (cur[kU32CurrentInstruction] - b(28)) * (cur[kU32CurrentInstruction] - b(30)) *
                cur[consistency_dl(8)];
       }},
      {consistency_dl(14),
       [=](V cur) {
         // Of modes 0 to 3 only mode 2 survives the first three factors, with 1 * (-1) * 2 = -2.
         // The last factor then drops rows whose hash instruction is 40.
         return (cur[kHashMode] - one) * (cur[kHashMode] - b(3)) * cur[kHashMode] *
                (cur[kHashCurrentInstruction] - b(40));
       }},
      {consistency_dl(15),
       [=](V cur) { return (cur[kU32CurrentInstruction] - b(12)) * cur[consistency_dl(8)]; }},
      {consistency_dl(16),
       [=](V cur) {
         // Nonzero only off a section start, with both operands zero and an instruction that entry
         // 11 lets through. For instruction 6 that is (0 - 1) * 1 * 1 * 50688 = -50688. With right
         // inverses, a nonzero operand makes its factor 0.
         return (cur[kIsSectionStart] - one) * (one - cur[consistency_dl(6)]) *
                (one - cur[consistency_dl(9)]) * cur[consistency_dl(11)];
       }},
      {consistency_dl(17),
       [=](V cur) {
         // The counterpart for the first row of a section: the factor is the flag itself, so a row
         // with flag 1, zero operands and instruction 6 gives +50688, without the sign change of
         // the entry above.
         return cur[kIsSectionStart] * (one - cur[consistency_dl(6)]) *
                (one - cur[consistency_dl(9)]) * cur[consistency_dl(11)];
       }},
  };
}

// The transition section, columns 169..378 (TransitionDegreeLowering0..209): each reads the
// row, its earlier derived columns and the next row.
using TransitionDefinition = std::function<BFieldElement(const std::vector<BFieldElement>&,
                                                         const std::vector<BFieldElement>&)>;
// The same order rule holds here, with one more row to read. Results go into the current row even
// when a definition reads only `nxt`, so later entries find them in `cur`. The next row needs only
// its base columns, because no definition reads a derived column from `nxt`.
inline std::vector<std::pair<size_t, TransitionDefinition>> transition_column_definitions() {
  using V = const std::vector<BFieldElement>&;
  auto b = [](uint64_t v) { return BFieldElement(v); };
  // Three families fill much of this list. Products of instruction bits grow one or more bits at a
  // time and are -1, 0 or 1. Products of hv(0) to hv(3) use (1 - bit) instead, so the sixteen full
  // ones, entries 26, 27, 29, 31, 33 and 116 to 126, are 1 for their own pattern and 0 for others.
  // Entries 167 to 186 multiply next-row values by hv(5) or 1 - hv(5), so that sums of them can
  // swap a register with a helper variable.
  return {
      {transition_dl(0), [=](V cur, V) { return (cur[ib(0)] - b(1)) * cur[ib(1)]; }},
      {transition_dl(1),
       [=](V cur, V) { return cur[ib(0)] * (cur[ib(1)] - b(1)) * (cur[ib(2)] - b(1)); }},
      {transition_dl(2), [=](V cur, V) { return (cur[ib(2)] - b(1)) * cur[transition_dl(0)]; }},
      {transition_dl(3), [=](V cur, V) { return (cur[ib(0)] - b(1)) * (cur[ib(1)] - b(1)); }},
      {transition_dl(4), [=](V cur, V) { return (b(1) - cur[hv(2)]) * (b(1) - cur[hv(3)]); }},
      {transition_dl(5), [=](V cur, V) { return (cur[ib(2)] - b(1)) * cur[transition_dl(3)]; }},
      {transition_dl(6), [=](V cur, V) { return cur[hv(2)] * (b(1) - cur[hv(3)]); }},
      {transition_dl(7), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(1)]; }},
      {transition_dl(8), [=](V cur, V) { return cur[ib(3)] * cur[transition_dl(1)]; }},
      {transition_dl(9), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(2)]; }},
      {transition_dl(10), [=](V cur, V) { return cur[hv(1)] * cur[transition_dl(4)]; }},
      {transition_dl(11), [=](V cur, V) { return cur[ib(3)] * cur[transition_dl(2)]; }},
      {transition_dl(12), [=](V cur, V) { return (b(1) - cur[hv(1)]) * cur[transition_dl(6)]; }},
      {transition_dl(13), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(7)]; }},
      {transition_dl(14), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(5)]; }},
      {transition_dl(15), [=](V cur, V) { return cur[ib(3)] * cur[transition_dl(5)]; }},
      {transition_dl(16), [=](V cur, V) { return (b(1) - cur[hv(1)]) * cur[transition_dl(4)]; }},
      {transition_dl(17), [=](V cur, V) { return cur[ib(0)] * cur[ib(1)] * (cur[ib(2)] - b(1)); }},
      {transition_dl(18), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(8)]; }},
      {transition_dl(19), [=](V cur, V) { return cur[ib(2)] * cur[transition_dl(0)]; }},
      {transition_dl(20), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(11)]; }},
      {transition_dl(21), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(9)]; }},
      {transition_dl(22), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(8)]; }},
      {transition_dl(23), [=](V cur, V) { return (b(1) - cur[hv(2)]) * cur[hv(3)]; }},
      {transition_dl(24), [=](V cur, V) { return cur[hv(2)] * cur[hv(3)]; }},
      {transition_dl(25), [=](V cur, V) { return cur[ib(2)] * cur[transition_dl(3)]; }},
      {transition_dl(26), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(16)]; }},
      {transition_dl(27), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(10)]; }},
      {transition_dl(28), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(14)]; }},
      {transition_dl(29), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(10)]; }},
      {transition_dl(30), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(9)]; }},
      {transition_dl(31), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(12)]; }},
      {transition_dl(32), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(13)]; }},
      {transition_dl(33), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(12)]; }},
      {transition_dl(34), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(7)]; }},
      {transition_dl(35), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(21)]; }},
      {transition_dl(36), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(15)]; }},
      {transition_dl(37), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(11)]; }},
      {transition_dl(38), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(17)]; }},
      {transition_dl(39), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(20)]; }},
      {transition_dl(40), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(18)]; }},
      {transition_dl(41), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(32)]; }},
      {transition_dl(42),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(13)]; }},
      {transition_dl(43), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(15)]; }},
      {transition_dl(44), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(28)]; }},
      {transition_dl(45), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(19)]; }},
      {transition_dl(46),
       [=](V cur, V) {
         // Takes the last three bits in one step, which fills the four factors. For bits 1, 1, 0,
         // 0, 0, 0, 0, entry 17 is -1 and entry 38 is 1, so the result is -1.
         return (cur[ib(4)] - b(1)) * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) *
                cur[transition_dl(38)];
       }},
      {transition_dl(47), [=](V cur, V) { return cur[ib(4)] * cur[transition_dl(14)]; }},
      {transition_dl(48), [=](V cur, V) { return (cur[ib(3)] - b(1)) * cur[transition_dl(25)]; }},
      {transition_dl(49), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(35)]; }},
      {transition_dl(50), [=](V cur, V) { return cur[ib(3)] * cur[transition_dl(19)]; }},
      {transition_dl(51),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(22)]; }},
      {transition_dl(52),
       [=](V cur, V) {
         // Stops at bit 5, because the fourth factor is already taken by entry 17; entry 59 adds
         // bit 6. Bits 1, 1, 0, 1, 0, 0 give -1 here and, with bit 6 at 0, +1 there.
         return cur[ib(3)] * (cur[ib(4)] - b(1)) * (cur[ib(5)] - b(1)) * cur[transition_dl(17)];
       }},
      {transition_dl(53), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(30)]; }},
      {transition_dl(54), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(40)]; }},
      {transition_dl(55), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(36)]; }},
      {transition_dl(56),
       [=](V cur, V) {
         // Entry 82 is the twin with bit 5 set. From entry 34, which is -1 for bits 1, 0, 0, 0, 1,
         // this one gives -1 and the twin gives 1 * (-1) * (-1) = +1, so the twins differ in sign.
         return (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(34)];
       }},
      {transition_dl(57), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(39)]; }},
      {transition_dl(58),
       [=](V cur, V) {
         // Shares entry 22 with entry 51, which wants bit 5 set. For bits 1, 0, 0, 1, 1, 0, 0 it
         // is (-1) * (-1) * 1 = 1.
         return (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(22)];
       }},
      {transition_dl(59), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(52)]; }},
      {transition_dl(60),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(18)]; }},
      {transition_dl(61), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(48)]; }},
      {transition_dl(62), [=](V cur, V) { return cur[hv(1)] * cur[transition_dl(6)]; }},
      {transition_dl(63), [=](V cur, V) { return (b(1) - cur[hv(1)]) * cur[transition_dl(23)]; }},
      {transition_dl(64), [=](V cur, V) { return cur[hv(1)] * cur[transition_dl(23)]; }},
      {transition_dl(65), [=](V cur, V) { return (b(1) - cur[hv(1)]) * cur[transition_dl(24)]; }},
      {transition_dl(66), [=](V cur, V) { return cur[hv(1)] * cur[transition_dl(24)]; }},
      {transition_dl(67), [=](V cur, V) { return cur[ib(3)] * cur[transition_dl(25)]; }},
      {transition_dl(68),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(20)]; }},
      {transition_dl(69),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(30)]; }},
      {transition_dl(70), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(53)]; }},
      {transition_dl(71), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(43)]; }},
      {transition_dl(72),
       [=](V cur, V) {
         return (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(37)];
       }},
      {transition_dl(73),
       [=](V cur, V) {
         // Wants bit 4 clear, where entry 79 wants it set. Entry 45 is 1 for bits 0, 1, 1, 0, so
         // this column is -1 on its pattern and entry 79 is +1 on its own.
         return (cur[ib(4)] - b(1)) * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) *
                cur[transition_dl(45)];
       }},
      {transition_dl(74), [=](V cur, V) { return (cur[hv(2)] - b(1)) * cur[hv(2)]; }},
      {transition_dl(75),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(37)]; }},
      {transition_dl(76),
       [=](V cur, V) {
         // Is 1 for bits 0, 0, 1, 0, 0, 0, 0. Entry 193 multiplies by this column, so its check
         // applies only to rows with that instruction pattern.
         return (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(61)];
       }},
      {transition_dl(77),
       [=](V cur, V) {
         return (cur[ib(4)] - b(1)) * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) *
                cur[transition_dl(50)];
       }},
      {transition_dl(78), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(44)]; }},
      {transition_dl(79),
       [=](V cur, V) {
         return cur[ib(4)] * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(45)];
       }},
      {transition_dl(80), [=](V cur, V) { return (cur[ib(5)] - b(1)) * cur[transition_dl(47)]; }},
      {transition_dl(81), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(55)]; }},
      {transition_dl(82),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(34)]; }},
      {transition_dl(83),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(28)]; }},
      {transition_dl(84),
       [=](V cur, V) {
         // Same prefix as entry 77, but with bit 4 set. Entry 50 is -1 for bits 0, 1, 1, 1, so
         // this column is 1 * (-1) * (-1) * (-1) = -1, while entry 77 reaches +1.
         return cur[ib(4)] * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(50)];
       }},
      {transition_dl(85), [=](V cur, V) { return (cur[hv(3)] - b(1)) * cur[hv(3)]; }},
      {transition_dl(86),
       [=](V cur, V) { return cur[state(4)] * cur[state(4)] * cur[state(4)] * cur[state(4)]; }},
      {transition_dl(87), [=](V cur, V) { return (cur[ib(4)] - b(1)) * cur[transition_dl(67)]; }},
      {transition_dl(88),
       [=](V cur, V) { return cur[state(5)] * cur[state(5)] * cur[state(5)] * cur[state(5)]; }},
      {transition_dl(89),
       [=](V cur, V) { return cur[state(6)] * cur[state(6)] * cur[state(6)] * cur[state(6)]; }},
      {transition_dl(90), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(71)]; }},
      {transition_dl(91),
       [=](V cur, V) { return cur[state(7)] * cur[state(7)] * cur[state(7)] * cur[state(7)]; }},
      {transition_dl(92),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(36)]; }},
      {transition_dl(93),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(21)]; }},
      {transition_dl(94),
       [=](V cur, V) { return cur[state(8)] * cur[state(8)] * cur[state(8)] * cur[state(8)]; }},
      {transition_dl(95),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(47)]; }},
      {transition_dl(96), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(32)]; }},
      {transition_dl(97),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(43)]; }},
      {transition_dl(98), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(44)]; }},
      {transition_dl(99),
       [=](V cur, V) { return cur[state(9)] * cur[state(9)] * cur[state(9)] * cur[state(9)]; }},
      {transition_dl(100), [=](V cur, V) { return (cur[ib(6)] - b(1)) * cur[transition_dl(80)]; }},
      {transition_dl(101),
       [=](V cur, V) {
         return cur[ib(4)] * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(48)];
       }},
      {transition_dl(102),
       [=](V cur, V) { return cur[state(10)] * cur[state(10)] * cur[state(10)] * cur[state(10)]; }},
      {transition_dl(103), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(35)]; }},
      {transition_dl(104),
       [=](V cur, V) {
         // Entry 87 is -1 for bits 0, 0, 1, 1, 0, so the pattern with bits 5 and 6 clear gives -1.
         // Entry 132 is the one for bit 5 set.
         return (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(87)];
       }},
      {transition_dl(105), [=](V cur, V) { return cur[hv(0)] * (cur[st(6)] - cur[st(5)]); }},
      {transition_dl(106), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(39)]; }},
      {transition_dl(107),
       [=](V cur, V) { return cur[state(11)] * cur[state(11)] * cur[state(11)] * cur[state(11)]; }},
      {transition_dl(108),
       [=](V cur, V) {
         return cur[ib(4)] * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(67)];
       }},
      {transition_dl(109),
       [=](V cur, V) { return cur[state(12)] * cur[state(12)] * cur[state(12)] * cur[state(12)]; }},
      {transition_dl(110),
       [=](V cur, V) {
         return cur[ib(4)] * (cur[ib(5)] - b(1)) * (cur[ib(6)] - b(1)) * cur[transition_dl(38)];
       }},
      {transition_dl(111),
       [=](V cur, V) { return cur[state(13)] * cur[state(13)] * cur[state(13)] * cur[state(13)]; }},
      {transition_dl(112),
       [=](V cur, V) { return cur[state(14)] * cur[state(14)] * cur[state(14)] * cur[state(14)]; }},
      {transition_dl(113), [=](V cur, V) { return cur[st(0)] * cur[hv(0)]; }},
      {transition_dl(114),
       [=](V cur, V) { return cur[state(15)] * cur[state(15)] * cur[state(15)] * cur[state(15)]; }},
      {transition_dl(115), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(55)]; }},
      {transition_dl(116), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(16)]; }},
      {transition_dl(117), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(62)]; }},
      {transition_dl(118), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(62)]; }},
      {transition_dl(119), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(63)]; }},
      {transition_dl(120), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(63)]; }},
      {transition_dl(121), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(64)]; }},
      {transition_dl(122), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(64)]; }},
      {transition_dl(123), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(65)]; }},
      {transition_dl(124), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(65)]; }},
      {transition_dl(125), [=](V cur, V) { return (b(1) - cur[hv(0)]) * cur[transition_dl(66)]; }},
      {transition_dl(126), [=](V cur, V) { return cur[hv(0)] * cur[transition_dl(66)]; }},
      {transition_dl(127), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(53)]; }},
      {transition_dl(128), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(40)]; }},
      {transition_dl(129),
       [=](V, V nxt) {
         // Reads only the next row, so the first parameter has no name. The roots are rounds 0 to
         // 3; round 4 gives 3 * 2 * 1 * 4 = 24 and round 5 gives 4 * 3 * 2 * 5 = 120.
         return (nxt[kRoundNumber] - b(1)) * (nxt[kRoundNumber] - b(2)) *
                (nxt[kRoundNumber] - b(3)) * nxt[kRoundNumber];
       }},
      {transition_dl(130), [=](V cur, V) { return (cur[hv(5)] - b(1)) * cur[hv(5)]; }},
      {transition_dl(131),
       [=](V, V nxt) {
         // Vanishes if any one of three things holds in the next row: mode 0, instruction 40 or
         // round 5.
         return nxt[kHashMode] * (nxt[kHashCurrentInstruction] - b(40)) *
                (nxt[kRoundNumber] - b(5));
       }},
      {transition_dl(132),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(87)]; }},
      {transition_dl(133),
       [=](V cur, V) { return cur[ib(5)] * (cur[ib(6)] - b(1)) * cur[transition_dl(61)]; }},
      {transition_dl(134),
       [=](V cur, V) {
         // Zero exactly for hv(4) = 0, 1, 2 or 3. Unlike the range products for hv(2), hv(3) and
         // hv(5) further down, it carries no instruction selector; its four factors already use up
         // degree 4.
         return (cur[hv(4)] - b(1)) * (cur[hv(4)] - b(2)) * (cur[hv(4)] - b(3)) * cur[hv(4)];
       }},
      {transition_dl(135), [=](V cur, V) { return (cur[hv(0)] - b(1)) * cur[hv(0)]; }},
      {transition_dl(136), [=](V cur, V) { return (cur[hv(1)] - b(1)) * cur[hv(1)]; }},
      {transition_dl(137), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(80)]; }},
      {transition_dl(138), [=](V cur, V) { return cur[ib(6)] * cur[transition_dl(71)]; }},
      {transition_dl(139),
       [=](V, V nxt) {
         // The next-row form of consistency_dl(7), with the same roots 4, 12, 14 and 30. It needs
         // a column of its own because that one was computed from the row's own instruction.
         return (nxt[kU32CurrentInstruction] - b(12)) * (nxt[kU32CurrentInstruction] - b(14)) *
                (nxt[kU32CurrentInstruction] - b(30)) * (nxt[kU32CurrentInstruction] - b(4));
       }},
      {transition_dl(140),
       [=](V, V nxt) {
         return (nxt[kU32CurrentInstruction] - b(4)) * (nxt[kU32CurrentInstruction] - b(6));
       }},
      {transition_dl(141),
       [=](V, V nxt) {
         // Roots 1 to 4. Entry 156 adds the root 5, so of rounds 0 to 5 only round 0 is left
         // there: 24 * (0 - 5) = -120.
         return (nxt[kRoundNumber] - b(1)) * (nxt[kRoundNumber] - b(2)) *
                (nxt[kRoundNumber] - b(3)) * (nxt[kRoundNumber] - b(4));
       }},
      {transition_dl(142),
       [=](V cur, V) {
         // Three direct factors times the stored fourth power make the seventh power at degree 4.
         // With 2 in state(4), entry 86 is 16 and this is 8 * 16 = 128.
         return cur[state(4)] * cur[state(4)] * cur[state(4)] * cur[transition_dl(86)];
       }},
      {transition_dl(143),
       [=](V cur, V) {
         // The fourth powers do not lie at regular steps: states 4 to 7 have them in entries 86,
         // 88, 89 and 91. The pairing must be looked up, not computed from the state number.
         return cur[state(5)] * cur[state(5)] * cur[state(5)] * cur[transition_dl(88)];
       }},
      {transition_dl(144),
       [=](V cur, V) {
         return cur[state(6)] * cur[state(6)] * cur[state(6)] * cur[transition_dl(89)];
       }},
      {transition_dl(145),
       [=](V cur, V) {
         return cur[state(7)] * cur[state(7)] * cur[state(7)] * cur[transition_dl(91)];
       }},
      {transition_dl(146),
       [=](V cur, V) {
         return cur[state(8)] * cur[state(8)] * cur[state(8)] * cur[transition_dl(94)];
       }},
      {transition_dl(147),
       [=](V cur, V) {
         return cur[state(9)] * cur[state(9)] * cur[state(9)] * cur[transition_dl(99)];
       }},
      {transition_dl(148),
       [=](V cur, V) {
         return cur[state(10)] * cur[state(10)] * cur[state(10)] * cur[transition_dl(102)];
       }},
      {transition_dl(149),
       [=](V cur, V) {
         return cur[state(11)] * cur[state(11)] * cur[state(11)] * cur[transition_dl(107)];
       }},
      {transition_dl(150),
       [=](V cur, V) {
         return cur[state(12)] * cur[state(12)] * cur[state(12)] * cur[transition_dl(109)];
       }},
      {transition_dl(151),
       [=](V cur, V) {
         return cur[state(13)] * cur[state(13)] * cur[state(13)] * cur[transition_dl(111)];
       }},
      {transition_dl(152),
       [=](V cur, V) {
         return cur[state(14)] * cur[state(14)] * cur[state(14)] * cur[transition_dl(112)];
       }},
      {transition_dl(153),
       [=](V cur, V) {
         // Last of the twelve seventh powers, for states 4 to 15; its fourth power is entry 114.
         return cur[state(15)] * cur[state(15)] * cur[state(15)] * cur[transition_dl(114)];
       }},
      {transition_dl(154),
       [=](V cur, V nxt) {
         // Entry 139 is read from the current row although it was built from the next one, since
         // that is where it was stored. For a next row that is no section start and has
         // instruction 6, the value is (-1) * (-22) * (-2304) = -50688.
         return (nxt[kIsSectionStart] - b(1)) * (nxt[kU32CurrentInstruction] - b(28)) *
                cur[transition_dl(139)];
       }},
      {transition_dl(155),
       [=](V cur, V nxt) {
         // Adds the root 14 to the roots 4 and 6 of entry 140. Entries 164 and 166 then add
         // further roots to it.
         return (nxt[kU32CurrentInstruction] - b(14)) * cur[transition_dl(140)];
       }},
      {transition_dl(156),
       [=](V cur, V nxt) { return (nxt[kRoundNumber] - b(5)) * cur[transition_dl(141)]; }},
      {transition_dl(157),
       [=](V, V nxt) { return (nxt[ib(0)] - b(1)) * (nxt[ib(1)] - b(1)) * nxt[ib(2)]; }},
      {transition_dl(158), [=](V cur, V) { return cur[hv(0)] * (cur[st(1)] - cur[st(0)]); }},
      {transition_dl(159),
       [=](V cur, V nxt) {
         // Vanishes when the next result is 0 or 1, and also wherever entry 154 does. A next
         // result of 2 with instruction 6 off a section start leaves 2 * (-50688).
         return (nxt[kResult] - b(1)) * nxt[kResult] * cur[transition_dl(154)];
       }},
      {transition_dl(160),
       [=](V, V nxt) {
         return (nxt[ib(0)] - b(1)) * nxt[ib(1)] * (nxt[ib(2)] - b(1)) * (nxt[ib(3)] - b(1));
       }},
      {transition_dl(161),
       [=](V, V nxt) {
         // Singles out mode 3 among modes 0 to 3 in the next row: 2 * 1 * 3 = 6.
         return (nxt[kHashMode] - b(1)) * (nxt[kHashMode] - b(2)) * nxt[kHashMode];
       }},
      {transition_dl(162), [=](V cur, V) { return cur[st(2)] * cur[st(5)]; }},
      {transition_dl(163), [=](V cur, V nxt) { return cur[st(2)] * nxt[st(2)]; }},
      {transition_dl(164),
       [=](V cur, V nxt) {
         // The roots are now 4, 6, 12 and 14, so of the six instruction values 28 and 30 remain.
         return (nxt[kU32CurrentInstruction] - b(12)) * cur[transition_dl(155)];
       }},
      {transition_dl(165),
       [=](V cur, V) {
         // Four roots, 34, 40, 48 and 56, on the processor's current instruction. Any other value
         // gives a nonzero product, because a field has no zero divisors.
         return (cur[kCurrentInstruction] - b(34)) * (cur[kCurrentInstruction] - b(40)) *
                (cur[kCurrentInstruction] - b(48)) * (cur[kCurrentInstruction] - b(56));
       }},
      {transition_dl(166),
       [=](V cur, V nxt) {
         // Entry 155 supplies the roots 4, 6 and 14, which leaves instruction 12 off a section
         // start: (-1) * (-16) * (-18) * (-96) = 27648.
         return (nxt[kIsSectionStart] - b(1)) * (nxt[kU32CurrentInstruction] - b(28)) *
                (nxt[kU32CurrentInstruction] - b(30)) * cur[transition_dl(155)];
       }},
      {transition_dl(167), [=](V, V nxt) { return nxt[st(0)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(168), [=](V, V nxt) { return nxt[hv(0)] * nxt[hv(5)]; }},
      {transition_dl(169), [=](V, V nxt) { return nxt[st(1)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(170), [=](V, V nxt) { return nxt[hv(1)] * nxt[hv(5)]; }},
      {transition_dl(171), [=](V, V nxt) { return nxt[st(2)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(172), [=](V, V nxt) { return nxt[hv(2)] * nxt[hv(5)]; }},
      {transition_dl(173), [=](V, V nxt) { return nxt[st(3)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(174), [=](V, V nxt) { return nxt[hv(3)] * nxt[hv(5)]; }},
      {transition_dl(175), [=](V, V nxt) { return nxt[st(4)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(176), [=](V, V nxt) { return nxt[hv(4)] * nxt[hv(5)]; }},
      {transition_dl(177), [=](V, V nxt) { return nxt[hv(0)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(178), [=](V, V nxt) { return nxt[st(0)] * nxt[hv(5)]; }},
      {transition_dl(179), [=](V, V nxt) { return nxt[hv(1)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(180), [=](V, V nxt) { return nxt[st(1)] * nxt[hv(5)]; }},
      {transition_dl(181), [=](V, V nxt) { return nxt[hv(2)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(182), [=](V, V nxt) { return nxt[st(2)] * nxt[hv(5)]; }},
      {transition_dl(183), [=](V, V nxt) { return nxt[hv(3)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(184), [=](V, V nxt) { return nxt[st(3)] * nxt[hv(5)]; }},
      {transition_dl(185), [=](V, V nxt) { return nxt[hv(4)] * (b(1) - nxt[hv(5)]); }},
      {transition_dl(186), [=](V, V nxt) { return nxt[st(4)] * nxt[hv(5)]; }},
      {transition_dl(187),
       [=](V cur, V nxt) {
         // Together with entry 160 this tests the next row for bits 0, 1, 0, 0, 1, 0, 0, the
         // pattern of initial_dl(1), and is again -1 there.
         return nxt[ib(4)] * (nxt[ib(5)] - b(1)) * (nxt[ib(6)] - b(1)) * cur[transition_dl(160)];
       }},
      {transition_dl(188),
       [=](V cur, V nxt) {
         // Entry 157 is 1 for next bits 0, 0, 1, so the pattern 0, 0, 1, 0, 0, 1 gives (-1) * (-1)
         // * 1 = 1. Bit 6 is not a factor, so both of its values pass.
         return (nxt[ib(3)] - b(1)) * (nxt[ib(4)] - b(1)) * nxt[ib(5)] * cur[transition_dl(157)];
       }},
      {transition_dl(189), [=](V cur, V) { return cur[hv(0)] * cur[hv(3)]; }},
      {transition_dl(190),
       [=](V cur, V nxt) {
         // The twin with bit 3 set: 1 * (-1) * 1 = -1. It leaves bit 6 open as well.
         return nxt[ib(3)] * (nxt[ib(4)] - b(1)) * nxt[ib(5)] * cur[transition_dl(157)];
       }},
      {transition_dl(191),
       [=](V cur, V nxt) {
         // Entry 156 keeps round 0 and the mode factors keep mode 1, so a next row with both gives
         // (-1) * (-2) * 1 * (-120) = -240.
         return (nxt[kHashMode] - b(2)) * (nxt[kHashMode] - b(3)) * nxt[kHashMode] *
                cur[transition_dl(156)];
       }},
      {transition_dl(192),
       [=](V cur, V) {
         return (cur[kHashMode] - b(2)) * (cur[kHashMode] - b(3)) * cur[kHashMode];
       }},
      {transition_dl(193),
       [=](V cur, V nxt) {
         // Where entry 76 is nonzero, this vanishes if the next st(0) is 0 or if hv(0) is the
         // inverse of the next st(1) minus 2^32 - 1. When st(1) equals 2^32 - 1 no inverse exists
         // and the bracket is -1, so st(0) must be 0. That is the limit for two 32-bit halves
         // below the field modulus: a high half of all ones leaves room only for a low half of 0.
         return nxt[st(0)] * (cur[hv(0)] * (nxt[st(1)] - b(4294967295)) - b(1)) *
                cur[transition_dl(76)];
       }},
      {transition_dl(194),
       [=](V cur, V nxt) {
         // Checks how far the instruction pointer moves. With st(0) nonzero and hv(0) its inverse,
         // entry 113 is 1, the first two terms drop out and the step must be 1: from 10 to 11.
         // With st(0) = 0 the last term drops out, and hv(1) picks between the others: 1 asks for
         // a step of 3, 0 for a step of 2.
         return cur[transition_dl(49)] *
                (cur[hv(1)] * (cur[transition_dl(113)] - b(1)) *
                     (nxt[kInstructionPointer] - cur[kInstructionPointer] - b(3)) +
                 (cur[hv(1)] - b(1)) * (cur[transition_dl(113)] - b(1)) *
                     (nxt[kInstructionPointer] - cur[kInstructionPointer] - b(2)) +
                 cur[st(0)] * (nxt[kInstructionPointer] - cur[kInstructionPointer] - b(1)));
       }},
      {transition_dl(195),
       [=](V cur, V) {
         // Entry 74 brings in the roots 0 and 1, so hv(2) may be 0 to 3 where the selector, entry
         // 49, is nonzero. The selector is 1 for bits 0, 1, 0, 0, 0, 0, 0, and hv(2) = 4 then
         // gives 2 * 1 * 1 * 12 = 24.
         return (cur[hv(2)] - b(2)) * (cur[hv(2)] - b(3)) * cur[transition_dl(49)] *
                cur[transition_dl(74)];
       }},
      {transition_dl(196),
       [=](V cur, V) {
         return (cur[hv(3)] - b(2)) * (cur[hv(3)] - b(3)) * cur[transition_dl(49)] *
                cur[transition_dl(85)];
       }},
      {transition_dl(197),
       [=](V cur, V) {
         // The same range product for hv(5), with entry 130 for the roots 0 and 1. The hv(3) entry
         // above takes them from entry 85.
         return (cur[hv(5)] - b(2)) * (cur[hv(5)] - b(3)) * cur[transition_dl(49)] *
                cur[transition_dl(130)];
       }},
      {transition_dl(198),
       [=](V cur, V) {
         // The current-row form of entry 129: same roots, but read from `cur`.
         return (cur[kRoundNumber] - b(1)) * (cur[kRoundNumber] - b(2)) *
                (cur[kRoundNumber] - b(3)) * cur[kRoundNumber];
       }},
      {transition_dl(199),
       [=](V cur, V nxt) {
         // Only current mode 2 survives the first three factors, with the value -2. The last
         // factor is then zero if the next mode is 2 as well, so the product is nonzero exactly
         // when mode 2 is left.
         return (cur[kHashMode] - b(1)) * (cur[kHashMode] - b(3)) * cur[kHashMode] *
                (nxt[kHashMode] - b(2));
       }},
      {transition_dl(200),
       [=](V cur, V nxt) {
         // Entry 140 adds the roots 4 and 6, so instruction 14 is left among the six values. There
         // is no section-start factor here, unlike in entry 202.
         return (nxt[kU32CurrentInstruction] - b(12)) * (nxt[kU32CurrentInstruction] - b(28)) *
                (nxt[kU32CurrentInstruction] - b(30)) * cur[transition_dl(140)];
       }},
      {transition_dl(201),
       [=](V cur, V nxt) {
         // Halving leaves the lowest bit behind: an operand of 13 followed by 6 gives 13 - 12 = 1,
         // and 12 followed by 6 gives 0. The values are bits only if the next operand really is
         // the halved one.
         const BFieldElement a = cur[kRightOperand] - b(2) * nxt[kRightOperand],
                             bb = cur[kLeftOperand] - b(2) * nxt[kLeftOperand];
         // For bits, the bracket is one minus their exclusive or: 2 - 1 - 1 + 1 = 1 when both are
         // 1, 1 when both are 0, and 0 when they differ.
         return cur[transition_dl(159)] * (b(2) * a * bb - a - bb + b(1));
       }},
      {transition_dl(202),
       [=](V cur, V nxt) {
         // Adds the root 28 to those of entry 164, so of the six instruction values only 30 stays
         // nonzero, and only off a section start.
         return (nxt[kIsSectionStart] - b(1)) * (nxt[kU32CurrentInstruction] - b(28)) *
                cur[transition_dl(164)];
       }},
      {transition_dl(203),
       [=](V cur, V nxt) {
         // Vanishes when at least one holds: the clock rises by 1, the instruction is 16 or 32, or
         // the jump stack pointer rises by 1. For a clock going from 7 to 9 with other
         // instructions, only the pointer step can make it zero.
         return (nxt[kJumpStackClock] - cur[kJumpStackClock] - b(1)) *
                (cur[kJumpStackCurrentInstruction] - b(16)) *
                (cur[kJumpStackCurrentInstruction] - b(32)) *
                (nxt[kJumpStackPointer] - cur[kJumpStackPointer] - b(1));
       }},
      {transition_dl(204),
       [=](V cur, V nxt) {
         // Entry 192 is nonzero only for current mode 1 and the factors here only for next mode 2,
         // so of modes 0 to 3 just the change from 1 to 2 shows: (-2) * 2 = -4.
         return (nxt[kHashMode] - b(1)) * (nxt[kHashMode] - b(3)) * nxt[kHashMode] *
                cur[transition_dl(192)];
       }},
      {transition_dl(205),
       [=](V cur, V nxt) {
         // The same form as entry 199 for mode 3: the current mode gives 2 * 1 * 3 = 6, and the
         // product is nonzero exactly when the next mode is not 3.
         return (cur[kHashMode] - b(1)) * (cur[kHashMode] - b(2)) * cur[kHashMode] *
                (nxt[kHashMode] - b(3));
       }},
      {transition_dl(206),
       [=](V cur, V nxt) {
         // In round 0 this lets modes 1 and 2 through, both with the factor -2, unless the next
         // instruction is 40.
         return (nxt[kHashMode] - b(3)) * nxt[kHashMode] * (nxt[kHashCurrentInstruction] - b(40)) *
                cur[transition_dl(156)];
       }},
      {transition_dl(207),
       [=](V cur, V nxt) {
         // Has no mode factor, so it depends on the next round and instruction alone: nonzero in
         // round 0 for instructions other than 18, 34 and 40.
         return (nxt[kHashCurrentInstruction] - b(18)) * (nxt[kHashCurrentInstruction] - b(34)) *
                (nxt[kHashCurrentInstruction] - b(40)) * cur[transition_dl(156)];
       }},
      {transition_dl(208),
       [=](V cur, V nxt) {
         // With a right inverse in the next row, this shows where the left operand goes from
         // nonzero to 0 under entry 166. An operand going from 1 to 0 gives 1 * (1 - 0) times that
         // entry; from 3 to 1 the bracket is 1 - 1 = 0.
         return cur[kLeftOperand] * (b(1) - nxt[kLeftOperand] * nxt[kLeftOperandInverse]) *
                cur[transition_dl(166)];
       }},
      {transition_dl(209),
       [=](V cur, V nxt) { return cur[kLeftOperand] * nxt[kResult] * nxt[kResult]; }},
  };
}

}  // namespace orvik_air::constraints::test_definitions
