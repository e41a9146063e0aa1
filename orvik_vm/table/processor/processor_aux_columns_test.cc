// The recurrences of the processor's argument columns on two-row fixtures; the closure with
// the other tables over real runs is in table/cross_table_closure_test.cc.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_isa/instruction/instruction.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/testing/table_testing.h"

namespace orvik_vm::table::processor {
namespace {

using lumera::math::XFieldElement;
using orvik_air::challenge_id::ChallengeId;
using orvik_air::challenge_id::kHashStateWeights;
using orvik_air::table::local_index;
using orvik_isa::instruction::Instruction;
using orvik_isa::instruction::InstructionKind;
using orvik_isa::instruction::WordCount;
using Col = orvik_air::table::ProcessorMainColumn;
using Aux = orvik_air::table::ProcessorAuxColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;
using K = InstructionKind;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// Two rows: row 0 executes `instruction`, row 1 follows; registers st_k = 100 + 10 row + k,
// helpers hv_k = 200 + k, op-stack pointers 20 and 21.
struct Pair {
  // Both rows are filled first, then row 0 alone is given the instruction, so row 1 executes none
  // of its own. Row 0 thus holds 100 to 115 in its stack registers and row 1 holds 110 to 125, and
  // a wrong row or register changes the expected value.
  explicit Pair(const Instruction& instruction) : tables(2) {
    for (std::size_t r = 0; r < 2; ++r) {
      set(r, Col::Clock, b(r));
      set(r, Col::OpStackPointer, b(20 + r));
      for (std::size_t k = 0; k < 16; ++k) st(r, k) = b(100 + 10 * r + k);
      for (std::size_t k = 0; k < 6; ++k) {
        // The helpers are the same in both rows, so no case can tell from them which row was read.
        tables.main(r, local_index(Col::HelperVariable0) + k) = b(200 + k);
      }
    }
    set(0, Col::CurrentInstruction, instruction.opcode_b());
    set(0, Col::NextInstructionOrArgument, instruction.arg().value_or(BFieldElement()));
    set(0, Col::InstructionBit1, instruction.ib(1));
  }
  // Writes main columns only, so it must be called before the table is extended for the change to
  // show.
  void set(std::size_t r, Col c, BFieldElement v) { tables.main(r, local_index(c)) = v; }
  BFieldElement& st(std::size_t r, std::size_t k) {
    return tables.main(r, local_index(Col::StackRegister0) + k);
  }
  BFieldElement st_of(std::size_t r, std::size_t k) const {
    return tables.main(r, local_index(Col::StackRegister0) + k);
  }
  // Row 1's value is the running total after both rows: what row 0 contributes by itself, then the
  // step from row 0 to row 1.
  XFieldElement extend_and_read(const challenges::Challenges& ch, Aux c) {
    ProcessorTable::extend(std::as_const(tables.main).view(), tables.aux.view(), ch);
    return tables.at(1, c);
  }
  Tables tables;
};

// One row of the test table. `prepare` adjusts the fixture before extension, and `expected`
// rebuilds the column's value in row 1 by hand from the same prepared registers.
struct Case {
  std::string name;
  Instruction instruction;
  Aux column;
  std::function<void(Pair&)> prepare;
  std::function<XFieldElement(const Pair&, const challenges::Challenges&)> expected;
};

// One factor of the op-stack product, the indeterminate minus the weighted entry. `shrink` is 0
// where the stack grows, as in push, and 1 where it shrinks, as in pop.
XFieldElement op_stack_factor(const challenges::Challenges& ch, uint64_t clock, uint64_t shrink,
                              BFieldElement pointer, BFieldElement element) {
  return ch[ChallengeId::OpStackIndeterminate] -
         (ch[ChallengeId::OpStackClockWeight] * b(clock) +
          ch[ChallengeId::OpStackShrinkIndicatorWeight] * b(shrink) +
          ch[ChallengeId::OpStackPointerWeight] * pointer +
          ch[ChallengeId::OpStackUnderflowElementWeight] * element);
}

// The clock is fixed at 0 because row 0 is the row that executes the access. `type` is 0 for a
// write and 1 for a read.
XFieldElement ram_factor(const challenges::Challenges& ch, uint64_t type, BFieldElement pointer,
                         BFieldElement value) {
  return ch[ChallengeId::RamIndeterminate] -
         (ch[ChallengeId::RamClockWeight] * b(0) + ch[ChallengeId::RamPointerWeight] * pointer +
          ch[ChallengeId::RamValueWeight] * value + ch[ChallengeId::RamAccessTypeWeight] * b(type));
}

// The weight index restarts at 0 for each call, so the order of `xs` matters and its length may
// not exceed the number of hash state weights. An empty list gives zero.
XFieldElement weighted(const challenges::Challenges& ch, const std::vector<BFieldElement>& xs) {
  XFieldElement sum = XFieldElement::zero();
  for (std::size_t k = 0; k < xs.size(); ++k) sum += ch[kHashStateWeights[k]] * xs[k];
  return sum;
}

// One summand of the u32 lookup's log derivative. An instruction that needs two lookups adds two
// of these.
XFieldElement u32_inverse(const challenges::Challenges& ch, BFieldElement lhs, BFieldElement rhs,
                          uint64_t opcode, BFieldElement result) {
  return (ch[ChallengeId::U32Indeterminate] -
          (ch[ChallengeId::U32LhsWeight] * lhs + ch[ChallengeId::U32RhsWeight] * rhs +
           ch[ChallengeId::U32CurrentInstructionWeight] * b(opcode) +
           ch[ChallengeId::U32ResultWeight] * result))
      .inverse();
}

// Registers st_from up to st_(from + n - 1) of row r, in that order. from + n must stay within 16,
// or the read runs on into columns that are not stack registers. For example, words(p, 1, 1, 4)
// gives 111 to 114.
std::vector<BFieldElement> words(const Pair& p, std::size_t r, std::size_t from, std::size_t n) {
  std::vector<BFieldElement> out;
  for (std::size_t k = from; k < from + n; ++k) out.push_back(p.st_of(r, k));
  return out;
}

// Repeats the helper values that Pair writes; the two must change together.
const std::vector<BFieldElement> kHelpers = {b(200), b(201), b(202), b(203), b(204), b(205)};

// Expected values include the starting value. An evaluation argument starts at 1, so one absorbed
// symbol x gives c + x. A product starts at 1 and a log derivative at 0, so there the new terms
// stand alone.
std::vector<Case> cases() {
  const auto none = [](Pair&) {};
  return {
      {"read_io 3 enters st2, st1, st0 of the next row", Instruction::read_io(WordCount::N3),
       Aux::InputTableEvalArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         const XFieldElement c = ch[ChallengeId::StandardInputIndeterminate];
         // Horner's scheme with one step per symbol. The word read first lies deepest after three
         // pushes, so the order is 112, 111, 110.
         return ((c + p.st_of(1, 2)) * c + p.st_of(1, 1)) * c + p.st_of(1, 0);
       }},
      {"write_io 3 enters st0, st1, st2 of its own row", Instruction::write_io(WordCount::N3),
       Aux::OutputTableEvalArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         const XFieldElement c = ch[ChallengeId::StandardOutputIndeterminate];
         // Output is taken from the top before the words are popped, so row 0 supplies 100, 101,
         // 102 in that order.
         return ((c + p.st_of(0, 0)) * c + p.st_of(0, 1)) * c + p.st_of(0, 2);
       }},
      {"push moves st15 of its row down", Instruction::push(b(5)), Aux::OpStackTablePermArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // Growing by one pushes 115 out of the registers, and the entry carries row 0's own
         // pointer, 20.
         return op_stack_factor(ch, 0, 0, b(20), p.st_of(0, 15));
       }},
      {"pop 2 brings st15 and st14 back, the pointer counting up", Instruction::pop(WordCount::N2),
       Aux::OpStackTablePermArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // Returning words are read from the row after the pop, with that row's pointer 21: st15
         // is 125 at 21, st14 is 124 at 22. Row 0's pointer plays no part.
         return op_stack_factor(ch, 0, 1, b(21), p.st_of(1, 15)) *
                op_stack_factor(ch, 0, 1, b(22), p.st_of(1, 14));
       }},
      {"swap leaves the op-stack product",
       Instruction::swap(orvik_isa::instruction::StackRegister::ST1), Aux::OpStackTablePermArg,
       none, [](const Pair&, const challenges::Challenges&) { return XFieldElement::one(); }},
      {"a padding next row leaves the op-stack product", Instruction::pop(WordCount::N2),
       Aux::OpStackTablePermArg, [](Pair& p) { p.set(1, Col::IsPadding, b(1)); },
       [](const Pair&, const challenges::Challenges&) { return XFieldElement::one(); }},
      {"write_mem 2 at 100 writes 100 and 101", Instruction::write_mem(WordCount::N2),
       Aux::RamTablePermArg, [](Pair& p) { p.st(0, 0) = b(100); },
       [](const Pair& p, const challenges::Challenges& ch) {
         // st0 is the address before the write and the values lie below it, so 101 goes to address
         // 100 and 102 to address 101.
         return ram_factor(ch, 0, b(100), p.st_of(0, 1)) * ram_factor(ch, 0, b(101), p.st_of(0, 2));
       }},
      {"read_mem 2 ending at 98 read 99 and 100", Instruction::read_mem(WordCount::N2),
       Aux::RamTablePermArg, [](Pair& p) { p.st(1, 0) = b(98); },
       [](const Pair& p, const challenges::Challenges& ch) {
         // Here the address is the one left after the read, so st_j of row 1 was read from st0 +
         // j: 111 from 99 and 112 from 100.
         return ram_factor(ch, 1, b(99), p.st_of(1, 1)) * ram_factor(ch, 1, b(100), p.st_of(1, 2));
       }},
      {"a padding next row leaves the RAM product", Instruction::write_mem(WordCount::N2),
       Aux::RamTablePermArg, [](Pair& p) { p.set(1, Col::IsPadding, b(1)); },
       [](const Pair&, const challenges::Challenges&) { return XFieldElement::one(); }},
      {"merkle_step with st5 even hashes the stack half first", Instruction(K::MerkleStep),
       Aux::HashInputEvalArg, [](Pair& p) { p.st(0, 5) = b(6); },
       [](const Pair& p, const challenges::Challenges& ch) {
         // The even index 6 gives 100 to 104, then 200 to 204. Only five helpers take part; hv5
         // stays out.
         std::vector<BFieldElement> x = words(p, 0, 0, 5);
         x.insert(x.end(), kHelpers.begin(), kHelpers.begin() + 5);
         return ch[ChallengeId::HashInputIndeterminate] + weighted(ch, x);
       }},
      {"merkle_step with st5 odd hashes the helper half first", Instruction(K::MerkleStep),
       Aux::HashInputEvalArg, [](Pair& p) { p.st(0, 5) = b(7); },
       [](const Pair& p, const challenges::Challenges& ch) {
         // The odd index 7 swaps the halves: 200 to 204, then 100 to 104.
         std::vector<BFieldElement> x(kHelpers.begin(), kHelpers.begin() + 5);
         const auto stack = words(p, 0, 0, 5);
         x.insert(x.end(), stack.begin(), stack.end());
         return ch[ChallengeId::HashInputIndeterminate] + weighted(ch, x);
       }},
      {"hash leaves its digest in the next row", Instruction(K::Hash), Aux::HashDigestEvalArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // The digest is known only once the instruction has run, so it is read from row 1, as 110
         // to 114.
         return ch[ChallengeId::HashDigestIndeterminate] + weighted(ch, words(p, 1, 0, 5));
       }},
      {"sponge_absorb_mem enters as sponge_absorb", Instruction(K::SpongeAbsorbMem),
       Aux::SpongeEvalArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // Ten words make up the rate: four stack registers of row 1, 111 to 114, then all six
         // helpers. st0 is skipped, and the opcode entered is 34, not that of the executed
         // instruction.
         std::vector<BFieldElement> x = words(p, 1, 1, 4);
         x.insert(x.end(), kHelpers.begin(), kHelpers.end());
         return ch[ChallengeId::SpongeIndeterminate] +
                ch[ChallengeId::HashCurrentInstructionWeight] * b(34) + weighted(ch, x);
       }},
      {"sponge_squeeze enters the next row's rate", Instruction(K::SpongeSqueeze),
       Aux::SpongeEvalArg, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // The ten words are st0 to st9 of row 1, 110 to 119.
         return ch[ChallengeId::SpongeIndeterminate] +
                ch[ChallengeId::HashCurrentInstructionWeight] * b(56) +
                weighted(ch, words(p, 1, 0, 10));
       }},
      {"div_mod looks up an lt and a split", Instruction(K::DivMod),
       Aux::U32LookupClientLogDerivative, none,
       [](const Pair& p, const challenges::Challenges& ch) {
         // The first term claims that row 1's st0 is below the divisor in row 0's st1, hence the
         // fixed result 1. The second pairs the numerator in row 0's st0 with row 1's st1. The
         // fixture's numbers are no real division; only the entries are compared.
         return u32_inverse(ch, p.st_of(1, 0), p.st_of(0, 1), 6, b(1)) +
                u32_inverse(ch, p.st_of(0, 0), p.st_of(1, 1), 4, b(0));
       }},
      {"xor looks up the and of its operands", Instruction(K::Xor),
       Aux::U32LookupClientLogDerivative,
       [](Pair& p) {
         // Row 1 receives the true xor, 6, so the registers agree with the looked-up result: (12 +
         // 10 - 6) / 2 = 8, which is 12 & 10.
         p.st(0, 0) = b(12);
         p.st(0, 1) = b(10);
         p.st(1, 0) = b(12 ^ 10);
       },
       [](const Pair&, const challenges::Challenges& ch) {
         return u32_inverse(ch, b(12), b(10), 14, b(12 & 10));
       }},
  };
}

TEST(ProcessorAuxColumns, RowPairRecurrences) {
  const challenges::Challenges ch = test_tables::random_challenges(110);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new pair for each case keeps one case's changes out of the next.
    Pair pair(c.instruction);
    c.prepare(pair);
    // The two arguments may be evaluated in either order, because extending writes only auxiliary
    // columns and the expected value reads only main ones.
    EXPECT_EQ(pair.extend_and_read(ch, c.column), c.expected(pair, ch));
  }
}

TEST(ProcessorAuxColumns, RowZeroHoldsOnlyItsOwnTerms) {
  const challenges::Challenges ch = test_tables::random_challenges(111);
  // hash contributes its input in its own row but its digest only in the next, so row 0 shows both
  // behaviours.
  Pair pair{Instruction(K::Hash)};
  pair.set(0, Col::ClockJumpDifferenceLookupMultiplicity, b(3));
  pair.set(0, Col::InstructionPointer, b(4));
  ProcessorTable::extend(std::as_const(pair.tables.main).view(), pair.tables.aux.view(), ch);
  const auto at0 = [&](Aux c) { return pair.tables.at(0, c); };
  // These columns depend on a completed step or an I/O or memory instruction, so row 0 still holds
  // the neutral value 1.
  for (const Aux c : {Aux::InputTableEvalArg, Aux::OutputTableEvalArg, Aux::OpStackTablePermArg,
                      Aux::RamTablePermArg, Aux::HashDigestEvalArg, Aux::SpongeEvalArg}) {
    EXPECT_EQ(at0(c), XFieldElement::one()) << local_index(c);
  }
  EXPECT_EQ(at0(Aux::U32LookupClientLogDerivative), XFieldElement::zero());
  // The hash input is read before the step, from row 0 itself: 100 to 109.
  EXPECT_EQ(at0(Aux::HashInputEvalArg),
            ch[ChallengeId::HashInputIndeterminate] + weighted(ch, words(pair, 0, 0, 10)));
  // Row 0 has clock 0, so the denominator is the bare indeterminate, and the multiplicity 3 scales
  // its inverse.
  EXPECT_EQ(at0(Aux::ClockJumpDifferenceLookupServerLogDerivative),
            ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate].inverse() * b(3));
  // The entry is address 4 with opcode 18. hash takes no argument, so the argument column is zero
  // and adds no term.
  EXPECT_EQ(at0(Aux::InstructionLookupClientLogDerivative),
            (ch[ChallengeId::InstructionLookupIndeterminate] -
             (ch[ChallengeId::ProgramAddressWeight] * b(4) +
              ch[ChallengeId::ProgramInstructionWeight] * b(18)))
                .inverse());
  // Clock 0 and the unset jump-stack columns add nothing, which leaves the opcode as the only
  // weighted term.
  const XFieldElement jump_factor = ch[ChallengeId::JumpStackIndeterminate] -
                                    ch[ChallengeId::JumpStackCurrentInstructionWeight] * b(18);
  EXPECT_EQ(at0(Aux::JumpStackTablePermArg), jump_factor);
  // Row 1 (a nop-like zero opcode: halt) adds its own jump-stack factor.
  EXPECT_EQ(pair.tables.at(1, Aux::JumpStackTablePermArg),
            jump_factor * (ch[ChallengeId::JumpStackIndeterminate] -
                           ch[ChallengeId::JumpStackClockWeight] * b(1)));
}

}  // namespace
}  // namespace orvik_vm::table::processor
