/*
 * Tests the jump-stack table on short programs run by the VM and on one hand-made trace. Rows and
 * clock differences are compared with worked values, the final auxiliary values are recomputed
 * from a separately built processor table, and the panic texts are provoked with unfit input. Each
 * test has its own matrices, and where the table is extended, fill and pad come first because
 * extend reads all rows.
 */
#include "orvik_vm/table/jump_stack/jump_stack_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::jump_stack {
namespace {

using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Col = orvik_air::table::JumpStackMainColumn;
using Aux = orvik_air::table::JumpStackAuxColumn;
using Processor = orvik_air::table::ProcessorMainColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// The trace is moved out of the local run, so the caller owns it.
aet::AlgebraicExecutionTrace trace_of(std::string_view code) {
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  EXPECT_TRUE(run.has_value());
  return std::move(run->trace);
}

// Cycle 0 calls foo (pointer 0), cycles 1 and 2 run at pointer 1, cycle 3 halts at pointer 0.
constexpr std::string_view kCallReturn = "call foo halt foo: nop return";

TEST(JumpStackTable, CallAndReturnRegroupTheCycles) {
  Tables t(8);
  const aet::AlgebraicExecutionTrace trace = trace_of(kCallReturn);
  // An ASSERT, since the loops below index four processor rows.
  ASSERT_EQ(trace.processor_trace.n_rows(), 4u);
  const std::vector<BFieldElement> diffs = JumpStackTable::fill(t.main.view(), trace);
  // Group 0: cycles 0 and 3 (call in 0, its return in 2: 2 + 1 - 0); group 1: cycles 1, 2.
  EXPECT_THAT(diffs, ElementsAre(b(3), b(1)));
  // The index is the table row and the clock is the cycle, which is also the processor row to
  // compare with: table row 2 holds cycle 1.
  const uint64_t kClocks[] = {0, 3, 1, 2}, kPointers[] = {0, 0, 1, 1};
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t.at(r, Col::Clock), b(kClocks[r]));
    EXPECT_EQ(t.at(r, Col::JumpStackPointer), b(kPointers[r]));
    // The other columns are the processor's of that cycle.
    const std::size_t cycle = kClocks[r];
    EXPECT_EQ(t.at(r, Col::CurrentInstruction),
              trace.processor_trace.at(cycle, local_index(Processor::CurrentInstruction)));
    EXPECT_EQ(t.at(r, Col::JumpStackOrigin),
              trace.processor_trace.at(cycle, local_index(Processor::JumpStackOrigin)));
    EXPECT_EQ(t.at(r, Col::JumpStackDestination),
              trace.processor_trace.at(cycle, local_index(Processor::JumpStackDestination)));
  }
  // Row 2 is cycle 1, the first inside foo. The call takes addresses 0 and 1, halt is at 2 and foo
  // starts at 3.
  EXPECT_EQ(t.at(2, Col::JumpStackOrigin), b(2));       // return address: after the call
  EXPECT_EQ(t.at(2, Col::JumpStackDestination), b(3));  // foo

  // The last cycle (clock 3) is row 1: group 1 moves to the bottom, padding follows row 1.
  JumpStackTable::pad(t.main.view(), 4);
  // Here k = 1 and there are four padding rows, so clocks 1 and 2 move from rows 2 and 3 to rows 6
  // and 7, and the new clocks 4 .. 7 fill the gap.
  const uint64_t kPaddedClocks[] = {0, 3, 4, 5, 6, 7, 1, 2};
  const uint64_t kPaddedPointers[] = {0, 0, 0, 0, 0, 0, 1, 1};
  for (std::size_t r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t.at(r, Col::Clock), b(kPaddedClocks[r]));
    EXPECT_EQ(t.at(r, Col::JumpStackPointer), b(kPaddedPointers[r]));
    // Rows 2 to 5 are the padding; apart from the clock they must equal row 1, the last cycle.
    if (r >= 2 && r < 6) {
      for (const Col c :
           {Col::CurrentInstruction, Col::JumpStackOrigin, Col::JumpStackDestination}) {
        EXPECT_EQ(t.at(r, c), t.at(1, c));
      }
    }
  }
}

TEST(JumpStackTable, ExtendMatchesThePaddedProcessorTable) {
  const challenges::Challenges ch = test_tables::random_challenges(119);
  const aet::AlgebraicExecutionTrace trace = trace_of(kCallReturn);
  const std::size_t height = 8, n = trace.processor_trace.n_rows();
  Tables t(height);
  const std::vector<BFieldElement> diffs = JumpStackTable::fill(t.main.view(), trace);
  JumpStackTable::pad(t.main.view(), n);
  JumpStackTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);

  test_tables::TableMatrices<Processor, orvik_air::table::ProcessorAuxColumn> p(height);
  processor::ProcessorTable::fill(p.main.view(), trace, {});
  // The processor table is padded too, because the jump-stack padding rows contribute factors that
  // need a counterpart.
  processor::ProcessorTable::pad(p.main.view(), n);
  // The same five values per cycle on both sides, padding rows included.
  XFieldElement product = XFieldElement::one();
  // This walks the rows in clock order while the jump-stack table multiplies them group by group:
  // the same factors in another order.
  for (std::size_t r = 0; r < height; ++r) {
    const XFieldElement compressed =
        ch[ChallengeId::JumpStackClockWeight] * p.at(r, Processor::Clock) +
        ch[ChallengeId::JumpStackCurrentInstructionWeight] *
            p.at(r, Processor::CurrentInstruction) +
        ch[ChallengeId::JumpStackPointerWeight] * p.at(r, Processor::JumpStackPointer) +
        ch[ChallengeId::JumpStackOriginWeight] * p.at(r, Processor::JumpStackOrigin) +
        ch[ChallengeId::JumpStackDestinationWeight] * p.at(r, Processor::JumpStackDestination);
    product = product * (ch[ChallengeId::JumpStackIndeterminate] - compressed);
  }
  // Only the last row is comparable. Partial products differ, as row 1 holds clock 3 here but
  // clock 1 in the processor table.
  EXPECT_EQ(t.at(height - 1, Aux::RunningProductPermArg), product);

  // The fill's differences, then one jump of 1 per padding row.
  XFieldElement log_derivative = XFieldElement::zero();
  std::vector<BFieldElement> all = diffs;
  // Differences 3 and 1 from the fill plus four ones make six terms for eight rows; the first row
  // of each of the two groups has no predecessor with its pointer and adds none.
  all.insert(all.end(), height - n, b(1));
  for (const BFieldElement d : all) {
    log_derivative =
        log_derivative +
        (ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate] - XFieldElement(d)).inverse();
  }
  EXPECT_EQ(t.at(height - 1, Aux::ClockJumpDifferenceLookupLogDerivative), log_derivative);
  // Row 0 has no predecessor, so the sum is still empty there.
  EXPECT_TRUE(t.at(0, Aux::ClockJumpDifferenceLookupLogDerivative).is_zero());
}

TEST(JumpStackTable, WithoutCallsEveryCycleIsInGroupZero) {
  Tables t(8);
  const std::vector<BFieldElement> diffs =
      JumpStackTable::fill(t.main.view(), trace_of("push 1 pop 1 nop halt"));
  // Four cycles in a single group have three neighbouring pairs, each one clock apart.
  EXPECT_THAT(diffs, ElementsAre(b(1), b(1), b(1)));
  JumpStackTable::pad(t.main.view(), 4);  // the last cycle is the last row: nothing moves
  // With k = 3 the padding clocks 4 .. 7 follow directly, so the clock equals the row number
  // throughout.
  for (std::size_t r = 0; r < 8; ++r) EXPECT_EQ(t.at(r, Col::Clock), b(r));
}

TEST(JumpStackTable, AbortTexts) {
  aet::AlgebraicExecutionTrace jumping{orvik_isa::program::Program()};
  // Pointer 0 opens the first group; pointer 2 is then above the group count of 1. The clocks stay
  // zero, which does not matter to the grouping.
  for (const uint64_t jsp : {0, 2}) {
    std::span<BFieldElement> row = jumping.processor_trace.append_zero_row();
    row[local_index(Processor::JumpStackPointer)] = b(jsp);
  }
  Tables t(4);
  // The panic comes while the rows are being grouped, before anything is written, so the matrix is
  // still all zero for the pad checks below.
  EXPECT_THAT([&] { (void)JumpStackTable::fill(t.main.view(), jumping); },
              ThrowsMessage<lumera::Panic>(
                  testing::StrEq("JSP must increase by at most 1 per execution step.")));
  EXPECT_THAT(
      [&] { JumpStackTable::pad(t.main.view(), 0); },
      ThrowsMessage<lumera::Panic>(testing::StrEq("Processor Table must have at least 1 row.")));
  // Rows 0 and 1 both have clock 0: no row of the last cycle, 1.
  EXPECT_THAT([&] { JumpStackTable::pad(t.main.view(), 2); },
              ThrowsMessage<lumera::Panic>(testing::StrEq(
                  "Jump Stack Table must contain row with clock cycle equal to max cycle.")));
}

}  // namespace
}  // namespace orvik_vm::table::jump_stack
