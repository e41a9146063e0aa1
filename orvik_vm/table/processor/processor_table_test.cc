/*
 * Checks how the processor table is filled and padded, how an instruction is decoded from a single
 * main row, and that the tables come out the same on 1 and 8 pool threads. The table tests
 * assemble a short program, run it in the VM to get its trace, call fill with the trace and the
 * clock-jump differences, and then call pad with the trace's row count. Panics are matched by
 * their message, so rewording one in the table code breaks a test here.
 */
#include "orvik_vm/table/processor/processor_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/jump_stack/jump_stack_table.h"
#include "orvik_vm/table/op_stack/op_stack_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::processor {
namespace {

using orvik_air::table::local_index;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using orvik_isa::instruction::StackRegister;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Col = orvik_air::table::ProcessorMainColumn;
using Tables = test_tables::TableMatrices<Col, orvik_air::table::ProcessorAuxColumn>;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

aet::AlgebraicExecutionTrace trace_of(std::string_view code,
                                      std::vector<BFieldElement> secret_tokens = {}) {
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {},
                                     vm::NonDeterminism{std::move(secret_tokens), {}, {}});
  EXPECT_TRUE(run.has_value());
  return std::move(run->trace);
}

// Six instructions that run once each, so the trace has 6 rows with clocks 0 to 5. The argument
// words of push and pop add no rows.
constexpr std::string_view kSixSteps = "push 1 push 2 add pop 1 nop halt";

// A difference adds 1 to the multiplicity of the row whose index equals its value, whichever of
// the three lists it comes from. The lists {0, 1}, {} and {1, 4} therefore give row 1 a count of 2
// and rows 0 and 4 a count of 1.
TEST(ProcessorTable, FillCountsTheClockJumpDifferences) {
  const aet::AlgebraicExecutionTrace trace = trace_of(kSixSteps);
  const std::size_t n = trace.processor_trace.n_rows();
  ASSERT_EQ(n, 6u);
  struct Case {
    ClkJumpDiffs diffs;
    std::vector<uint64_t> multiplicities;
  };
  const Case kCases[] = {
      {{}, {0, 0, 0, 0, 0, 0}},
      {{{b(5)}, {b(5)}, {b(5)}}, {0, 0, 0, 0, 0, 3}},
      {{{b(0), b(1)}, {}, {b(1), b(4)}}, {1, 2, 0, 0, 1, 0}},
  };
  for (const Case& c : kCases) {
    Tables t(8);
    ProcessorTable::fill(t.main.view(), trace, c.diffs);
    for (std::size_t r = 0; r < n; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(t.at(r, Col::ClockJumpDifferenceLookupMultiplicity), b(c.multiplicities[r]));
      // The columns ordered before the multiplicity must be exact copies of the trace.
      for (std::size_t k = 0; k < local_index(Col::ClockJumpDifferenceLookupMultiplicity); ++k) {
        EXPECT_EQ(t.main(r, k), trace.processor_trace.at(r, k));
      }
    }
    // Row 6 is the first one past the trace. Fill must leave it zero, because writing padding is
    // the job of pad.
    for (std::size_t k = 0; k < 39; ++k) EXPECT_TRUE(t.main(n, k).is_zero());
  }
  Tables t(8);
  EXPECT_THAT(
      [&] {
        // A difference of 6 would fit the 8-row table but not the 6-row trace, so the limit is the
        // trace length and not the table height.
        ProcessorTable::fill(t.main.view(), trace, {{}, {b(6)}, {}});
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("clock-jump difference out of bounds")));
}

// Padding copies the last trace row, except that the clock keeps counting, IsPadding becomes 1 and
// the multiplicity is zero outside row 1.
TEST(ProcessorTable, PaddingRowsRepeatTheLastStep) {
  struct Case {
    std::string_view code;
    std::size_t height;
    uint64_t ones;  // clock-jump differences of 1 from the other tables
  };
  // The programs give a one-row trace, a partly filled table and a table that is already full. The
  // expected counts in row 1 are 0 + 8 - 1 = 7, 2 + 8 - 6 = 4 and 1 + 4 - 4 = 1.
  for (const Case& c :
       {Case{"halt", 8, 0}, Case{kSixSteps, 8, 2}, Case{"nop nop nop halt", 4, 1}}) {
    SCOPED_TRACE(c.code);
    const aet::AlgebraicExecutionTrace trace = trace_of(c.code);
    const std::size_t n = trace.processor_trace.n_rows();
    Tables t(c.height);
    ProcessorTable::fill(t.main.view(), trace, {{}, std::vector<BFieldElement>(c.ones, b(1)), {}});
    ProcessorTable::pad(t.main.view(), n);
    for (std::size_t r = 0; r < c.height; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(t.at(r, Col::Clock), b(r));
      EXPECT_EQ(t.at(r, Col::IsPadding), b(r < n ? 0 : 1));
      if (r < n) continue;
      for (std::size_t k = local_index(Col::InstructionPointer);
           k < local_index(Col::ClockJumpDifferenceLookupMultiplicity); ++k) {
        EXPECT_EQ(t.main(r, k), t.main(n - 1, k)) << k;
      }
      // For "halt" row 1 is itself a padding row and still carries a count, so it is left to the
      // check after the loop.
      if (r != 1) {
        EXPECT_TRUE(t.at(r, Col::ClockJumpDifferenceLookupMultiplicity).is_zero());
      }
    }
    // Row 1: the fill's differences of 1 and one jump per padding row.
    EXPECT_EQ(t.at(1, Col::ClockJumpDifferenceLookupMultiplicity), b(c.ones + c.height - n));
  }
  // With a length of 0 there is no last row to copy, so pad must panic.
  Tables t(8);
  EXPECT_THAT(
      [&] { ProcessorTable::pad(t.main.view(), 0); },
      ThrowsMessage<lumera::Panic>(testing::StrEq("Processor Table must have at least one row.")));
}

// An opcode that does not exist or an argument outside the instruction's range yields nullopt, not
// a panic: pop takes neither 0 nor 6, and dup stops at 15. Instructions without an argument ignore
// the next word, as nop does with 99.
TEST(ProcessorTable, InstructionFromRow) {
  const auto dup15 = Instruction::dup(StackRegister::ST15);
  const auto push7 = Instruction::push(b(7));
  struct Case {
    uint64_t current_instruction, next;
    std::optional<Instruction> instruction;
  };
  const Case kCases[] = {
      {Instruction(InstructionKind::Pop).opcode(), 6, std::nullopt},
      {Instruction(InstructionKind::Pop).opcode(), 0, std::nullopt},
      {Instruction(InstructionKind::ReadIo).opcode(), 5,
       Instruction::read_io(orvik_isa::instruction::WordCount::N5)},
      {Instruction(InstructionKind::Dup).opcode(), 15, dup15},
      {Instruction(InstructionKind::Dup).opcode(), 16, std::nullopt},
      {Instruction(InstructionKind::Push).opcode(), 7, push7},
      {Instruction(InstructionKind::Push).opcode(), BFieldElement::kP - 1,
       Instruction::push(b(BFieldElement::kP - 1))},
      {Instruction(InstructionKind::Call).opcode(), 42, Instruction::call(b(42))},
      {Instruction(InstructionKind::Nop).opcode(), 99, Instruction(InstructionKind::Nop)},
      {5, 0, std::nullopt},                  // no instruction has opcode 5
      {uint64_t{1} << 32, 0, std::nullopt},  // beyond 32 bits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.current_instruction << " " << c.next);
    // Five columns are enough because the two that are read lie within them; the four-column row
    // below must panic.
    std::vector<BFieldElement> row(5);
    row[local_index(Col::CurrentInstruction)] = b(c.current_instruction);
    row[local_index(Col::NextInstructionOrArgument)] = b(c.next);
    EXPECT_EQ(instruction_from_row(ConstMainRow(row.data(), row.size(), 1)), c.instruction);
  }
  std::vector<BFieldElement> short_row(4);
  EXPECT_THAT([&] { (void)instruction_from_row(ConstMainRow(short_row.data(), 4, 1)); },
              ThrowsMessage<lumera::Panic>(HasSubstr("at least 5 columns")));
}

// Fill and pad of the processor, op-stack and jump-stack tables on pools of 1 and 8 threads.
TEST(ProcessorTable, TablesDoNotDependOnThePoolSize) {
  // The function runs three times while the counter goes from 3 to 0, and divine 2 takes two
  // tokens per pass, which uses up the six secret tokens.
  const aet::AlgebraicExecutionTrace trace =
      trace_of("push 3 call f halt f: divine 2 pop 2 addi -1 dup 0 skiz recurse return",
               {b(1), b(2), b(3), b(4), b(5), b(6)});
  ASSERT_GT(trace.op_stack_underflow_trace.n_rows(), 0u);
  const std::size_t height = std::size_t{1} << 14;
  const auto build = [&](std::size_t threads) {
    return lumera::with_pool_threads(threads, [&] {
      auto m = matrix_helper::Matrix<BFieldElement>::par_zeros(
          height, orvik_air::table::kNumMainColumns, matrix_helper::Order::kColumnMajor);
      const auto views =
          matrix_helper::horizontal_multi_slice_mut(m.view(), orvik_air::table::kMainBoundaries);
      using orvik_air::table::TableId;
      const auto view = [&](TableId t) { return views[static_cast<std::size_t>(t)]; };
      // The op-stack and jump-stack fills return the differences that the processor fill consumes,
      // so they have to run first. The program does not access RAM, so the remaining list stays
      // empty.
      ClkJumpDiffs diffs;
      diffs.op_stack = op_stack::OpStackTable::fill(view(TableId::OpStack), trace);
      diffs.jump_stack = jump_stack::JumpStackTable::fill(view(TableId::JumpStack), trace);
      ProcessorTable::fill(view(TableId::Processor), trace, std::move(diffs));
      const std::size_t n = trace.processor_trace.n_rows();
      // The pads can run side by side because each works on its own table's slice of the columns,
      // and all fills are finished by now.
      lumera::parallel_invoke(
          [&] {
            op_stack::OpStackTable::pad(view(TableId::OpStack),
                                        trace.op_stack_underflow_trace.n_rows());
          },
          [&] { jump_stack::JumpStackTable::pad(view(TableId::JumpStack), n); },
          [&] { ProcessorTable::pad(view(TableId::Processor), n); });
      return m;
    });
  };
  const auto one = build(1);
  const auto eight = build(8);
  EXPECT_TRUE(std::ranges::equal(one.storage(), eight.storage()));
}

}  // namespace
}  // namespace orvik_vm::table::processor
