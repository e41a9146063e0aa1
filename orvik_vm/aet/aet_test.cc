/*
 * Tests the recording side of the execution trace by feeding it hand-made events instead of
 * running a program. Each test builds a trace for a small program, records calls or permutations
 * directly, and compares rows, counts and heights with values worked out by hand. Most
 * permutations come from some_trace, which is deterministic, or are all zero, which makes the limb
 * counts predictable. The program passed in matters only to the program-hash test; elsewhere a
 * lone halt serves.
 */
#include "orvik_vm/aet/aet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "orvik_isa/testing/assemble.h"

namespace orvik_vm::aet {
namespace {

using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using orvik_isa::test_assembly::assemble;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

U32Entry entry(InstructionKind kind, uint64_t lhs, uint64_t rhs) {
  return {Instruction(kind), b(lhs), b(rhs)};
}

// Sums repeats as well, so it gives the number of lookups made, not the number of distinct limbs.
uint64_t total_cascade_count(const AlgebraicExecutionTrace& aet) {
  uint64_t total = 0;
  for (const auto& [limb, count] : aet.cascade_multiplicities.entries()) total += count;
  return total;
}

// Fills the ten rate words with consecutive numbers from seed * 31, so small seeds give inputs
// without common words: 0 to 9 for seed 0, 31 to 40 for seed 1. The same seed gives the same trace
// again, which lets a test recompute what it recorded.
PermutationTrace some_trace(uint64_t seed) {
  lumera::tip5::Tip5 tip5 = lumera::tip5::Tip5::new_fixed_length();
  for (std::size_t k = 0; k < 10; ++k) tip5.state[k] = b(seed * 31 + k);
  return tip5.trace();
}

TEST(AlgebraicExecutionTrace, U32SectionHeights) {
  using K = InstructionKind;
  struct Case {
    U32Entry entry;
    std::size_t height;
  };
  // The height is the bit width of the deciding operand plus 1: 5 has 3 bits and gives 4,
  // 0xFFFF'FFFF has 32 and gives 33. For pow only the exponent decides, so a base of 2^40 with
  // exponent 3 gives 3, and exponent 0 gives 1 whatever the base.
  const Case kCases[] = {
      {entry(K::Lt, 5, 3), 4},
      {entry(K::Split, 0, 0), 1},
      {entry(K::Pow, uint64_t{1} << 40, 3), 3},
      {entry(K::Pow, 3, 0), 1},
      {entry(K::And, 1, 0), 2},
      {entry(K::Log2Floor, 0xFFFF'FFFF, 0), 33},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.entry.instruction.to_string() << " " << c.entry.lhs.value()
                                    << " " << c.entry.rhs.value());
    EXPECT_EQ(u32_section_height(c.entry), c.height);
  }
}

TEST(AlgebraicExecutionTrace, RepeatedU32EntryIsStoredAndCountedOnce) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  const U32Entry lt = entry(InstructionKind::Lt, 5, 3), split = entry(InstructionKind::Split, 1, 0);
  for (const U32Entry& e : {lt, split, lt}) aet.record_co_processor_call(U32Call{e});
  ASSERT_EQ(aet.u32_entries.size(), 2u);
  EXPECT_EQ(aet.u32_entries.entries()[0], std::pair(lt, uint64_t{2}));
  EXPECT_EQ(aet.u32_entries.entries()[1], std::pair(split, uint64_t{1}));
  // The repeated lt adds its section once: 3 bits plus 1 for lt, 1 bit plus 1 for split.
  EXPECT_EQ(aet.u32_table_height(), 4u + 2u);
  // Operand order is part of the entry's identity, so the swapped pair was never recorded.
  EXPECT_EQ(aet.u32_entries.count(entry(InstructionKind::Lt, 3, 5)), 0u);
}

TEST(AlgebraicExecutionTrace, LookupMultiplicitiesOfAZeroTrace) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  // All 5 * 4 * 4 = 80 limbs are 0x0000. The limb is new once and both its bytes are 0, hence the
  // 2 in the byte table.
  aet.increase_lookup_multiplicities(PermutationTrace{});
  EXPECT_EQ(aet.cascade_multiplicities.size(), 1u);
  EXPECT_EQ(aet.cascade_multiplicities.count(0), 80u);
  EXPECT_EQ(aet.lookup_multiplicities[0], 2u);
  aet.increase_lookup_multiplicities(PermutationTrace{});
  EXPECT_EQ(aet.cascade_multiplicities.count(0), 160u);
  EXPECT_EQ(aet.lookup_multiplicities[0], 2u);  // the limb is not new
}

// A new limb adds one to the count of its low byte and one to that of its high byte; only
// words 0..3 of states 0..4 go through the S-box.
TEST(AlgebraicExecutionTrace, LookupMultiplicitiesCountBothBytesOfEachNewLimb) {
  PermutationTrace trace{};
  trace[0][0] = BFieldElement::from_raw(0x1234'0000'AB12'0102);  // 0x0102 0xAB12 0x0000 0x1234
  trace[2][1] = BFieldElement::from_raw(0x0102'0102'0102'0102);  // 0x0102, no longer new
  trace[4][3] = BFieldElement::from_raw(0x0000'0000'0000'0201);  // 0x0201
  trace[0][4] = BFieldElement::from_raw(0x00EE'00EE'00EE'00EE);  // word 4: no lookup
  trace[5][0] = BFieldElement::from_raw(0x00DD'00DD'00DD'00DD);  // the output state: none
  AlgebraicExecutionTrace aet(assemble("halt"));
  aet.increase_lookup_multiplicities(trace);

  // Limbs are read lowest first, which sets this order. 0x0102 occurs once in the first word and
  // four times in the second; the zeros are what is left of the 80 lookups: 80 - 5 - 1 - 1 - 1 =
  // 72.
  const std::vector<std::pair<uint16_t, uint64_t>> cascade = {
      {0x0102, 5}, {0xAB12, 1}, {0x0000, 72}, {0x1234, 1}, {0x0201, 1}};
  EXPECT_EQ(aet.cascade_multiplicities.entries(), cascade);
  std::array<uint64_t, 256> lookup{};
  lookup[0x00] = 2;  // both bytes of 0x0000
  lookup[0x01] = 2;  // high byte of 0x0102, low byte of 0x0201
  lookup[0x02] = 2;  // low byte of 0x0102, high byte of 0x0201
  lookup[0x12] = 2;  // low byte of 0xAB12, high byte of 0x1234
  lookup[0xAB] = 1;  // high byte of 0xAB12
  lookup[0x34] = 1;  // low byte of 0x1234
  EXPECT_EQ(aet.lookup_multiplicities, lookup);
}

TEST(AlgebraicExecutionTrace, EveryPermutationAddsEightyLookups) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  // The total grows by 80 per permutation even when limbs recur across seeds, since repeats are
  // counted too.
  for (uint64_t seed = 0; seed < 5; ++seed) {
    aet.increase_lookup_multiplicities(some_trace(seed));
    EXPECT_EQ(total_cascade_count(aet), 80 * (seed + 1));
  }
  // Each distinct limb contributes its two bytes once.
  const uint64_t byte_total = std::accumulate(aet.lookup_multiplicities.begin(),
                                              aet.lookup_multiplicities.end(), uint64_t{0});
  EXPECT_EQ(byte_total, 2 * aet.cascade_multiplicities.size());
  // First-occurrence order: limb 0 of word 0 of state 0 comes first.
  const uint16_t first = static_cast<uint16_t>(some_trace(0)[0][0].raw());
  EXPECT_EQ(aet.cascade_multiplicities.entries().front().first, first);
}

TEST(AlgebraicExecutionTrace, RecordsHashAndSpongeRows) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  // The reset gives one row with opcode 40 and no lookups, as no permutation is run.
  aet.record_co_processor_call(SpongeReset{});
  ASSERT_EQ(aet.sponge_trace.n_rows(), 1u);
  EXPECT_EQ(aet.sponge_trace.at(0, kCi).value(), 40u);
  EXPECT_EQ(aet.cascade_multiplicities.size(), 0u);

  const PermutationTrace trace = some_trace(1);
  struct Case {
    InstructionKind kind;
    const Table* table;
    uint64_t ci;
  };
  const Case kCases[] = {{InstructionKind::Hash, &aet.hash_trace, 18},
                         {InstructionKind::SpongeAbsorb, &aet.sponge_trace, 34},
                         {InstructionKind::SpongeSqueeze, &aet.sponge_trace, 56}};
  for (const Case& c : kCases) {
    // The sponge table already holds the reset row and is shared by absorb and squeeze, so the new
    // rows are located relative to its height before the call: from 1 for absorb, from 7 for
    // squeeze.
    const std::size_t rows_before = c.table->n_rows();
    // The call owns its trace, so each case hands over a fresh copy and the original stays
    // available for the comparison.
    aet.record_co_processor_call(
        PermutationTraceCall{Instruction(c.kind), std::make_unique<PermutationTrace>(trace)});
    ASSERT_EQ(c.table->n_rows(), rows_before + 6);
    for (std::size_t r = 0; r < 6; ++r) {
      // A recorded row is the plain conversion of its state and round with only the opcode column
      // replaced.
      HashRow expected = trace_row_to_table_row(trace[r], r);
      expected[kCi] = b(c.ci);
      EXPECT_TRUE(
          std::equal(expected.begin(), expected.end(), c.table->row(rows_before + r).begin()));
    }
  }
  // The same trace recorded under three instructions is counted three times.
  EXPECT_EQ(total_cascade_count(aet), 3 * 80u);

  EXPECT_THAT(
      [&] {
        // sponge_absorb_mem is a sponge instruction too, but its permutations may not be recorded
        // under its own name.
        aet.record_co_processor_call(PermutationTraceCall{
            Instruction(InstructionKind::SpongeAbsorbMem), std::make_unique<PermutationTrace>()});
      },
      testing::ThrowsMessage<lumera::Panic>(
          testing::StrEq("assertion failed: matches!(instruction, Instruction::SpongeAbsorb | "
                         "Instruction::SpongeSqueeze)")));
}

TEST(AlgebraicExecutionTrace, OpStackAndRamRows) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  using orvik_isa::op_stack::UnderflowIO;
  aet.record_co_processor_call(OpStackCall{{7, b(16), UnderflowIO::read(b(99))}});
  aet.record_co_processor_call(OpStackCall{{8, b(16), UnderflowIO::write(b(98))}});
  aet.record_co_processor_call(RamCall{{9, b(100), b(5), false}});
  aet.record_co_processor_call(RamCall{{10, b(101), b(6), true}});
  const auto cells = [](const Table& t) {
    std::vector<uint64_t> out;
    for (BFieldElement e : t.cells()) out.push_back(e.value());
    return out;
  };
  // Each row is clock, shrink indicator, stack pointer, element; the read at clock 7 has indicator
  // 1, the write at clock 8 has 0.
  EXPECT_THAT(cells(aet.op_stack_underflow_trace),
              testing::ElementsAre(7, 1, 16, 99, 8, 0, 16, 98));
  // Seven columns per row: clock, access type, pointer, value and three zeros that are not filled
  // at this stage. The read has access type 1, the write 0.
  EXPECT_THAT(cells(aet.ram_trace),
              testing::ElementsAre(9, 1, 100, 5, 0, 0, 0, 10, 0, 101, 6, 0, 0, 0));
}

TEST(AlgebraicExecutionTrace, ProgramHashRowsAndPadding) {
  struct Case {
    std::string_view text;
    std::size_t words, padded, rows;
  };
  // Nine words and the padding 1 fill one chunk exactly; a tenth word pushes the 1 into a second
  // chunk and doubles the rows from 6 to 12. The empty program still hashes one chunk of padding.
  const Case kCases[] = {
      {"halt", 1, 10, 6},
      {"push 1 push 2 push 3 push 4 halt", 9, 10, 6},
      {"push 1 push 2 push 3 push 4 nop halt", 10, 20, 12},
      {"", 0, 10, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    AlgebraicExecutionTrace aet(assemble(c.text));
    ASSERT_EQ(aet.program.len(), c.words);
    EXPECT_EQ(aet.padded_program_length(), c.padded);
    aet.record_program_hash();
    EXPECT_EQ(aet.program_hash_trace.n_rows(), c.rows);
    for (std::size_t r = 0; r < c.rows; ++r) {
      EXPECT_EQ(aet.program_hash_trace.at(r, kCi).value(), 18u);
      EXPECT_EQ(aet.program_hash_trace.at(r, kRoundNumber).value(), r % 6);
    }
    // Six rows make one permutation, so 12 rows stand for 160 lookups.
    EXPECT_EQ(total_cascade_count(aet), 80 * c.rows / 6);
    EXPECT_EQ(aet.height(), 256u);
  }
  // halt: the one chunk is the opcode 0, the padding 1, then zeros; capacity all zero.
  AlgebraicExecutionTrace aet(assemble("halt"));
  aet.record_program_hash();
  const auto row = aet.program_hash_trace.row(0);
  // Limbs come from the internal representation, in which 1 has a nonzero limb 1; cut from the
  // plain value, that limb would be 0. Within a word the highest limb comes first, so limb 1 is at
  // offset 2.
  EXPECT_EQ(row[kLimbsIn + 4 + 2].value(), 0xFFFFu);  // word 1 = 1, limb 1
  // From word 4 on the row has one column per word rather than four limbs. Words 4 to 9 are zero
  // padding and 10 to 15 the capacity.
  for (std::size_t w = 4; w < 16; ++w) EXPECT_TRUE(row[kState4 + w - 4].is_zero());
}

TEST(AlgebraicExecutionTrace, HeightIsTheTallestTable) {
  AlgebraicExecutionTrace aet(assemble("halt"));
  EXPECT_EQ(aet.height(), 256u);
  // Every access adds a row, even at the same clock, so 300 calls lift the height above the floor
  // of 256.
  for (int i = 0; i < 300; ++i) aet.record_co_processor_call(RamCall{{0, b(i), b(0), true}});
  EXPECT_EQ(aet.height(), 300u);
  // Varying the second operand keeps the 20 entries distinct; equal ones would share one section.
  // The larger operand has 32 bits in each, so each section has 33 rows and the table 660.
  for (uint64_t i = 0; i < 20; ++i) {
    aet.record_co_processor_call(U32Call{entry(InstructionKind::Lt, 0xFFFF'FFFF, i)});
  }
  EXPECT_EQ(aet.height(), 20u * 33u);
  // 120 sponge rows alone stay below 660.
  for (int i = 0; i < 120; ++i) aet.record_co_processor_call(SpongeReset{});
  EXPECT_EQ(aet.height(), 20u * 33u);
  // 100 permutations add 600 hash rows. Neither 600 nor 120 exceeds 660, so the result 720 shows
  // that the hash traces are summed, not compared one by one.
  for (int i = 0; i < 100; ++i) {
    aet.record_co_processor_call(PermutationTraceCall{Instruction(InstructionKind::Hash),
                                                      std::make_unique<PermutationTrace>()});
  }
  EXPECT_EQ(aet.height(), 120u + 600u);
}

}  // namespace
}  // namespace orvik_vm::aet
