/*
 * Runs fill, pad and extend on a small traced program and on hand-written transfers, and compares
 * the rows and aux columns with values worked out independently. The hand-written transfers are
 * out of order, so they show the sort, the clock differences taken within one pointer, and the
 * padding that follows. The remaining cases are an empty trace and a view too small for its trace.
 */
#include "orvik_vm/table/op_stack/op_stack_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::op_stack {
namespace {

using orvik_air::challenge_id::ChallengeId;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Col = orvik_air::table::OpStackMainColumn;
using Aux = orvik_air::table::OpStackAuxColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// The fields stand in the order of the table's four main columns, which is also the order of a
// trace row, so trace_with can append them as they are.
struct Transfer {
  uint64_t clock, shrink, pointer, element;
};

// An empty program is enough, because fill takes nothing from the trace but its underflow
// transfers.
aet::AlgebraicExecutionTrace trace_with(const std::vector<Transfer>& transfers) {
  aet::AlgebraicExecutionTrace trace{orvik_isa::program::Program()};
  for (const Transfer& t : transfers) {
    const std::array<BFieldElement, 4> row = {b(t.clock), b(t.shrink), b(t.pointer), b(t.element)};
    trace.op_stack_underflow_trace.append_row(row);
  }
  return trace;
}

// The weighted sum of a transfer without the indeterminate; callers subtract it from the
// indeterminate to get the transfer's factor.
XFieldElement compressed(const challenges::Challenges& ch, const Transfer& t) {
  return ch[ChallengeId::OpStackClockWeight] * b(t.clock) +
         ch[ChallengeId::OpStackShrinkIndicatorWeight] * b(t.shrink) +
         ch[ChallengeId::OpStackPointerWeight] * b(t.pointer) +
         ch[ChallengeId::OpStackUnderflowElementWeight] * b(t.element);
}

TEST(OpStackTable, DivineThenPopPairsEachWriteWithItsRead) {
  // `divine 2` pushes 7 and 8 at clock 0, which moves two words out of the registers into
  // underflow memory. `pop 2` brings them back at clock 1, so the trace holds four transfers.
  const auto run =
      vm::VM::trace_execution(orvik_isa::test_assembly::assemble("divine 2 pop 2 halt"), {},
                              vm::NonDeterminism{{b(7), b(8)}, {}, {}});
  ASSERT_TRUE(run.has_value());
  Tables t(8);
  const std::vector<BFieldElement> diffs = OpStackTable::fill(t.main.view(), run->trace);
  // Four sorted rows have three neighbouring pairs. The middle pair crosses from one pointer to
  // the next and yields no difference, which leaves 1 - 0 twice.
  EXPECT_THAT(diffs, ElementsAre(b(1), b(1)));
  // Per pointer: the write of divine (clock 0) then the read of pop (clock 1), same element.
  for (const std::size_t first : {0, 2}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(t.at(first, Col::OpStackPointer), t.at(first + 1, Col::OpStackPointer));
    EXPECT_EQ(t.at(first, Col::Clock), b(0));
    EXPECT_EQ(t.at(first + 1, Col::Clock), b(1));
    EXPECT_EQ(t.at(first, Col::ShrinkIndicator), b(0));
    EXPECT_EQ(t.at(first + 1, Col::ShrinkIndicator), b(1));
    EXPECT_EQ(t.at(first, Col::UnderflowElement), t.at(first + 1, Col::UnderflowElement));
  }
  // The two words moved by one instruction lie at adjacent stack positions.
  EXPECT_EQ(t.at(2, Col::OpStackPointer), t.at(0, Col::OpStackPointer) + b(1));
}

// Transfers recorded out of pointer order, with a clock jump of more than 100.
const std::vector<Transfer> kTransfers = {
    {5, 0, 20, 11}, {2, 0, 18, 12}, {9, 1, 20, 11},
    {3, 1, 18, 12}, {7, 0, 18, 13}, {150, 1, 18, 13},
};

TEST(OpStackTable, FillSortsByPointerThenClock) {
  Tables t(8);
  const std::vector<BFieldElement> diffs =
      OpStackTable::fill(t.main.view(), trace_with(kTransfers));
  // Pointer 18 comes first with clocks 2, 3, 7, 150, then pointer 20 with 5 and 9. Clock 5 after
  // clock 150 shows that the pointer is the leading key.
  const std::vector<Transfer> sorted = {{2, 0, 18, 12},   {3, 1, 18, 12}, {7, 0, 18, 13},
                                        {150, 1, 18, 13}, {5, 0, 20, 11}, {9, 1, 20, 11}};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.at(i, Col::Clock), b(sorted[i].clock));
    EXPECT_EQ(t.at(i, Col::ShrinkIndicator), b(sorted[i].shrink));
    EXPECT_EQ(t.at(i, Col::OpStackPointer), b(sorted[i].pointer));
    EXPECT_EQ(t.at(i, Col::UnderflowElement), b(sorted[i].element));
  }
  // Pointer 18 gives 3 - 2, 7 - 3 and 150 - 7, pointer 20 gives 9 - 5. The step from clock 150 to
  // clock 5 changes the pointer and is left out.
  EXPECT_THAT(diffs, ElementsAre(b(1), b(4), b(143), b(4)));
}

TEST(OpStackTable, PadAndExtend) {
  const challenges::Challenges ch = test_tables::random_challenges(118);
  Tables t(8);
  const std::vector<BFieldElement> diffs =
      OpStackTable::fill(t.main.view(), trace_with(kTransfers));
  OpStackTable::pad(t.main.view(), kTransfers.size());
  OpStackTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);

  for (std::size_t r = kTransfers.size(); r < 8; ++r) {  // copies of the last row, marked
    EXPECT_EQ(t.at(r, Col::ShrinkIndicator), b(2));
    EXPECT_EQ(t.at(r, Col::Clock), b(9));
    EXPECT_EQ(t.at(r, Col::OpStackPointer), b(20));
    EXPECT_EQ(t.at(r, Col::UnderflowElement), b(11));
  }
  // The permutation product does not depend on the order: take it over the recorded order.
  XFieldElement product = XFieldElement::one();
  for (const Transfer& transfer : kTransfers) {
    product = product * (ch[ChallengeId::OpStackIndeterminate] - compressed(ch, transfer));
  }
  XFieldElement log_derivative = XFieldElement::zero();
  // The differences returned by fill are exactly the terms of the lookup column, so their sum is
  // the value expected in its last real row.
  for (const BFieldElement d : diffs) {
    log_derivative =
        log_derivative +
        (ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate] - XFieldElement(d)).inverse();
  }
  // Starts at row 5, the last real row, where both columns are complete; rows 6 and 7 are padding
  // and must repeat its values.
  for (std::size_t r = kTransfers.size() - 1; r < 8; ++r) {
    EXPECT_EQ(t.at(r, Aux::RunningProductPermArg), product) << r;
    EXPECT_EQ(t.at(r, Aux::ClockJumpDifferenceLookupLogDerivative), log_derivative) << r;
  }
  // Row 0 already includes its own factor, that of the transfer sorted first, while the lookup
  // column starts at zero because row 0 has no predecessor.
  EXPECT_EQ(t.at(0, Aux::RunningProductPermArg),
            ch[ChallengeId::OpStackIndeterminate] - compressed(ch, {2, 0, 18, 12}));
  EXPECT_TRUE(t.at(0, Aux::ClockJumpDifferenceLookupLogDerivative).is_zero());
  // The pair at rows 0 and 1 (clocks 2, 3) adds its term in row 1; row 4 starts pointer 20.
  const XFieldElement one_cycle =
      (ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate] - XFieldElement(b(1))).inverse();
  EXPECT_EQ(t.at(1, Aux::ClockJumpDifferenceLookupLogDerivative), one_cycle);
  EXPECT_EQ(t.at(4, Aux::ClockJumpDifferenceLookupLogDerivative),
            t.at(3, Aux::ClockJumpDifferenceLookupLogDerivative));
}

// An empty trace makes the whole table padding: pad gets length 0 and writes row 0 too, with the
// pointer of a stack that has nothing in underflow memory. With no real row, the product stays one
// and the sum stays zero.
TEST(OpStackTable, NoTransfers) {
  const challenges::Challenges ch = test_tables::random_challenges(1);
  Tables t(4);
  EXPECT_TRUE(OpStackTable::fill(t.main.view(), trace_with({})).empty());
  OpStackTable::pad(t.main.view(), 0);
  OpStackTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(t.at(r, Col::ShrinkIndicator), b(2));
    EXPECT_EQ(t.at(r, Col::OpStackPointer), b(16));
    EXPECT_EQ(t.at(r, Col::Clock), b(0));
    EXPECT_EQ(t.at(r, Col::UnderflowElement), b(0));
    EXPECT_EQ(t.at(r, Aux::RunningProductPermArg), XFieldElement::one());
    EXPECT_TRUE(t.at(r, Aux::ClockJumpDifferenceLookupLogDerivative).is_zero());
  }
}

// Six transfers do not fit in four rows, and fill checks this before it writes a row.
TEST(OpStackTable, FillNeedsRoomForEveryTransfer) {
  Tables t(4);
  EXPECT_THAT([&] { (void)OpStackTable::fill(t.main.view(), trace_with(kTransfers)); },
              ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: index < dim")));
}

}  // namespace
}  // namespace orvik_vm::table::op_stack
