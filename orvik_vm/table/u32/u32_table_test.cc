/*
 * Checks the U32 table at three levels: single sections against results worked out by hand, a
 * whole run against the same operations done natively, and pad and extend on tables put together
 * from ready-made sections. section_of completes a start row laid out as in fill, so sections can
 * be tested without running a program, and the pad and extend tests copy its rows into zeroed
 * Tables from row 0 on. The last test pins the panic texts.
 */
#include "orvik_vm/table/u32/u32_table.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::u32 {
namespace {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::table::local_index;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Col = orvik_air::table::U32MainColumn;
using Aux = orvik_air::table::U32AuxColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;
using K = InstructionKind;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
const BFieldElement kMinusOne = -BFieldElement::one();

BFieldElement cell(const U32Row& row, Col c) { return row[local_index(c)]; }

// The section of one operation, as fill builds it.
std::vector<U32Row> section_of(K kind, uint64_t lhs, uint64_t rhs, uint64_t count = 1) {
  U32Row first{};
  first[local_index(Col::IsSectionStart)] = BFieldElement::one();
  first[local_index(Col::ShiftCountMinus33Inverse)] = (b(0) - b(33)).inverse();
  first[local_index(Col::CurrentInstruction)] = Instruction(kind).opcode_b();
  first[local_index(Col::LeftOperand)] = b(lhs);
  first[local_index(Col::RightOperand)] = b(rhs);
  first[local_index(Col::LookupMultiplicity)] = b(count);
  return u32_section_next_row({first});
}

TEST(U32Table, SectionCases) {
  struct Case {
    K kind;
    uint64_t lhs, rhs;
    // The length of the list also fixes the number of rows: 5 < 5 has three bits and so takes
    // three rows, plus the one where both operands are 0.
    std::vector<BFieldElement> results;  // row by row
  };
  const Case kCases[] = {
      {K::Lt, 0, 0, {b(0)}},
      {K::Lt, 5, 5, {b(0), b(2), b(2), b(2)}},
      {K::Lt, 2, 3, {b(1), b(2), b(2)}},
      {K::Lt, 3, 2, {b(0), b(2), b(2)}},
      {K::Pow, 7, 0, {b(1)}},
      {K::Pow, 0, 0, {b(1)}},
      {K::Pow, 3, 5, {b(243), b(9), b(3), b(1)}},
      {K::Log2Floor, 1, 0, {b(0), kMinusOne}},
      {K::Log2Floor, 6, 0, {b(2), b(2), b(2), kMinusOne}},
      {K::Split, 6, 0, {b(0), b(0), b(0), b(0)}},
      {K::And, 6, 3, {b(2), b(1), b(0), b(0)}},
      {K::PopCount, 6, 0, {b(2), b(2), b(1), b(0)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << Instruction(c.kind) << " " << c.lhs << " " << c.rhs);
    const std::vector<U32Row> section = section_of(c.kind, c.lhs, c.rhs, 3);
    ASSERT_EQ(section.size(), c.results.size());
    for (std::size_t r = 0; r < section.size(); ++r) {
      SCOPED_TRACE(r);
      const U32Row& row = section[r];
      EXPECT_EQ(cell(row, Col::Result), c.results[r]);
      EXPECT_EQ(cell(row, Col::IsSectionStart), b(r == 0 ? 1 : 0));
      EXPECT_EQ(cell(row, Col::ShiftCount), b(r));
      EXPECT_EQ(cell(row, Col::ShiftCountMinus33Inverse) * (b(r) - b(33)), b(1));
      EXPECT_EQ(cell(row, Col::LookupMultiplicity), b(r == 0 ? 3 : 0));
      EXPECT_EQ(cell(row, Col::CurrentInstruction), Instruction(c.kind).opcode_b());
      // pow keeps its base in every row, so 3^5 shows 3 four times while the exponent goes 5, 2,
      // 1, 0.
      const uint64_t lhs = c.kind == K::Pow ? c.lhs : c.lhs >> r;
      EXPECT_EQ(cell(row, Col::LeftOperand), b(lhs));
      EXPECT_EQ(cell(row, Col::RightOperand), b(c.rhs >> r));
      EXPECT_EQ(cell(row, Col::LeftOperandInverse), b(lhs).inverse_or_zero());
      EXPECT_EQ(cell(row, Col::RightOperandInverse), b(c.rhs >> r).inverse_or_zero());
    }
  }
}

// What the first row of a section must hold, by the 32-bit operation itself.
BFieldElement native_result(K kind, uint64_t lhs, uint64_t rhs) {
  const auto l = static_cast<uint32_t>(lhs), r = static_cast<uint32_t>(rhs);
  switch (kind) {
    case K::Split: return b(0);
    case K::Lt: return b(l < r ? 1 : 0);
    case K::And: return b(l & r);
    // bit_width(6) is 3, so the result is 2. For 0 the width is 0, and the separate case gives the
    // field's -1 instead of converting a negative integer.
    case K::Log2Floor: return l == 0 ? kMinusOne : b(std::bit_width(l) - 1);
    case K::Pow: return b(lhs).mod_pow_u64(rhs);
    case K::PopCount: return b(std::popcount(l));
    // xor and div_mod have no case of their own, so what a run records for them must be operations
    // of the six kinds above.
    default: ADD_FAILURE() << "not a u32 section"; return b(0);
  }
}

// Runs lt, and, xor, log_2_floor, pow, pop_count and div_mod on random u32 pairs and checks
// each section of the filled table against the operation computed natively.
TEST(U32Table, SectionsOfARunAgreeWithNativeOperations) {
  std::mt19937_64 rng(125);
  std::string code;
  for (int k = 0; k < 12; ++k) {
    // Setting the lowest bit keeps y from being 0. log_2_floor takes y and div_mod has it as one
    // of its operands, and zero has no logarithm and cannot divide.
    const uint32_t x = static_cast<uint32_t>(rng()), y = static_cast<uint32_t>(rng()) | 1;
    // This number is pushed before the base and is the exponent of pow. Below 40 it has at most 6
    // bits, which keeps a pow section to 7 rows.
    const uint32_t small = static_cast<uint32_t>(rng() % 40);
    code += fmt::format("push {0} push {1} lt pop 1 push {0} push {1} and pop 1 ", x, y);
    code += fmt::format("push {0} push {1} xor pop 1 push {1} log_2_floor pop 1 ", x, y);
    code += fmt::format("push {0} push {1} pow pop 1 push {1} pop_count pop 1 ", small, x);
    code += fmt::format("push {0} push {1} div_mod pop 2 ", y, x);
  }
  code += "push 5 push 5 lt push 5 push 5 lt pop 2 halt";  // a repeated operation
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  ASSERT_TRUE(run.has_value());
  const aet::AlgebraicExecutionTrace& trace = run->trace;
  const std::size_t table_length = trace.u32_table_height();
  // The + 1 guarantees a free row after the sections even when their height is a power of two: 64
  // rows give a table of 128, not 64. The last check reads that row.
  Tables t(std::bit_ceil(table_length + 1));
  U32Table::fill(t.main.view(), trace);

  std::size_t row = 0;
  for (const auto& [entry, count] : trace.u32_entries.entries()) {
    SCOPED_TRACE(testing::Message() << entry.instruction << " " << entry.lhs << " " << entry.rhs);
    EXPECT_EQ(t.at(row, Col::IsSectionStart), b(1));
    EXPECT_EQ(t.at(row, Col::LookupMultiplicity), b(count));
    EXPECT_EQ(t.at(row, Col::LeftOperand), entry.lhs);
    EXPECT_EQ(t.at(row, Col::RightOperand), entry.rhs);
    EXPECT_EQ(t.at(row, Col::Result),
              native_result(entry.instruction.kind(), entry.lhs.value(), entry.rhs.value()));
    // The step comes from the trace's own height count, which is thereby tested against what fill
    // wrote: a section of another length would make the checks on the next start look at the wrong
    // row.
    row += aet::u32_section_height(entry);
  }
  EXPECT_EQ(row, table_length);
  // Both runs of 5 < 5 were merged into one entry, whose section carries the multiplicity 2.
  EXPECT_EQ(trace.u32_entries.count({Instruction(K::Lt), b(5), b(5)}), 2u);
  // Nothing is written past the sections.
  for (std::size_t c = 0; c < 10; ++c) EXPECT_TRUE(t.main(table_length, c).is_zero());
}

TEST(U32Table, PadRepeatsTheLastSectionsEnd) {
  const BFieldElement inverse_of_minus_33 = (b(0) - b(33)).inverse();
  struct Case {
    std::vector<std::vector<U32Row>> sections;
    BFieldElement instruction, left, result;
  };
  // The first number of each case is the opcode of split, lt, pow or log_2_floor. In the third
  // case only the last section counts: pow 3 2 ends with base 3 and result 1, and nothing of the
  // lt section before it may show.
  const Case kCases[] = {
      {{}, b(4), b(0), b(0)},                         // empty table
      {{section_of(K::Lt, 0, 0)}, b(6), b(0), b(2)},  // lt's last row is 0
      {{section_of(K::Lt, 5, 5), section_of(K::Pow, 3, 2)}, b(30), b(3), b(1)},
      {{section_of(K::Log2Floor, 6, 0)}, b(12), b(0), kMinusOne},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.instruction);
    // The longest case, 4 rows of lt and 3 of pow, fills 7 of the 16 rows, so each case leaves
    // padding to check.
    Tables t(16);
    std::size_t length = 0;
    for (const auto& section : c.sections) {
      for (const U32Row& row : section) {
        for (std::size_t k = 0; k < 10; ++k) t.main(length, k) = row[k];
        ++length;
      }
    }
    lumera::with_pool_threads(4, [&] { U32Table::pad(t.main.view(), length); });
    for (std::size_t r = length; r < 16; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(t.at(r, Col::CurrentInstruction), c.instruction);
      EXPECT_EQ(t.at(r, Col::LeftOperand), c.left);
      EXPECT_EQ(t.at(r, Col::LeftOperandInverse), c.left.inverse_or_zero());
      EXPECT_EQ(t.at(r, Col::Result), c.result);
      EXPECT_EQ(t.at(r, Col::ShiftCountMinus33Inverse), inverse_of_minus_33);
      // These must not be taken over from the last row: log_2_floor of 6 ends with ShiftCount 3,
      // but its padding has 0.
      for (const Col zero : {Col::IsSectionStart, Col::ShiftCount, Col::RightOperand,
                             Col::RightOperandInverse, Col::LookupMultiplicity}) {
        EXPECT_TRUE(t.at(r, zero).is_zero());
      }
    }
  }
}

TEST(U32Table, ExtendSumsOverSectionStarts) {
  const challenges::Challenges ch = test_tables::random_challenges(48);
  const std::vector<std::vector<U32Row>> sections = {section_of(K::And, 6, 3, 2),
                                                     section_of(K::Pow, 2, 0, 5)};
  Tables t(8);
  std::size_t length = 0;
  for (const auto& section : sections) {
    for (const U32Row& row : section) {
      for (std::size_t k = 0; k < 10; ++k) t.main(length, k) = row[k];
      ++length;
    }
  }
  // Extend reads every row, so the padding goes in first; its IsSectionStart of 0 adds no term.
  U32Table::pad(t.main.view(), length);
  U32Table::extend(std::as_const(t.main).view(), t.aux.view(), ch);

  // (and 6 3 -> 2, twice), then (pow 2 0 -> 1, five times).
  const auto term = [&](uint64_t ci, uint64_t lhs, uint64_t rhs, uint64_t result, uint64_t m) {
    return (ch[ChallengeId::U32Indeterminate] - ch[ChallengeId::U32LhsWeight] * b(lhs) -
            ch[ChallengeId::U32RhsWeight] * b(rhs) -
            ch[ChallengeId::U32CurrentInstructionWeight] * b(ci) -
            ch[ChallengeId::U32ResultWeight] * b(result))
               .inverse() *
           b(m);
  };
  const XFieldElement first = term(14, 6, 3, 2, 2);
  const XFieldElement both = first + term(30, 2, 0, 1, 5);
  // The sum changes only on the start rows 0 and 4, and holds through the rest of each section and
  // the three padding rows.
  const std::vector<XFieldElement> expected = {first, first, first, first, both, both, both, both};
  for (std::size_t r = 0; r < 8; ++r)
    EXPECT_EQ(t.at(r, Aux::U32LookupServerLogDerivative), expected[r]) << r;

  Tables empty(4);
  U32Table::pad(empty.main.view(), 0);
  U32Table::extend(std::as_const(empty.main).view(), empty.aux.view(), ch);
  for (std::size_t r = 0; r < 4; ++r)
    EXPECT_TRUE(empty.at(r, Aux::U32LookupServerLogDerivative).is_zero());
}

TEST(U32Table, AbortTexts) {
  U32Row row{};
  row[local_index(Col::CurrentInstruction)] = b(1000);
  EXPECT_THAT([&] { (void)u32_section_next_row({row}); },
              ThrowsMessage<lumera::Panic>(HasSubstr("Unknown instruction")));
  // The 1000 above fits in 32 bits but names no instruction, while 2^32 does not fit and is
  // stopped by the range check before the lookup.
  row[local_index(Col::CurrentInstruction)] = b(uint64_t{1} << 32);
  EXPECT_THAT([&] { (void)u32_section_next_row({row}); },
              ThrowsMessage<lumera::Panic>(HasSubstr("Unknown instruction")));
  row[local_index(Col::CurrentInstruction)] = Instruction(K::Nop).opcode_b();
  EXPECT_THAT([&] { (void)u32_section_next_row({row}); },
              ThrowsMessage<lumera::Panic>(testing::StrEq("Must be u32 instruction, not nop")));
  // An lt row with equal low bits whose section-start flag is neither 0 nor 1.
  std::vector<U32Row> lt = {section_of(K::Lt, 5, 5).front()};
  // All bits of 5 and 5 agree, so the result is still 2 when the backward pass reaches this row,
  // and only then is its flag consulted. The rows added after it get a flag of 0 and pass.
  lt[0][local_index(Col::IsSectionStart)] = b(2);
  EXPECT_THAT([&] { (void)u32_section_next_row(lt); },
              ThrowsMessage<lumera::Panic>(HasSubstr("Invalid state")));
}

}  // namespace
}  // namespace orvik_vm::table::u32
