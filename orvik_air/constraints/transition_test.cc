/*
 * Tests the transition constraint evaluator and the two functions that fill the derived columns,
 * using hand-built or pseudo-random pairs of consecutive rows. A test prepares a RowPair,
 * optionally calls fill() to overwrite the derived columns of the current row, then calls
 * evaluate() and checks single entries of the result by constraint index. The fill must come after
 * the ordinary columns are set and before evaluation. Tests that skip it do so on purpose, to keep
 * zero, random or hand-set derived values. Generators have fixed seeds, so a failure repeats on
 * the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/constraints/testing/derived_column_definitions.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints {
namespace {

using challenge_id::ChallengeId;
namespace t = ::orvik_air::table;

constexpr uint64_t kP = BFieldElement::kP;
constexpr size_t kFirstMainDefinition = 70;  // constraint 70 + k defines main column 169 + k
constexpr size_t kFirstAuxDefinition = 360;  // constraint 360 + k defines aux column 49 + k
constexpr size_t kMainDerived = 210;
constexpr size_t kAuxDerived = 38;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
XFieldElement x(uint64_t v) { return XFieldElement(BFieldElement(v)); }
// Signed representatives: -1 is p − 1.
XFieldElement s(int64_t v) {
  return v >= 0 ? x(static_cast<uint64_t>(v)) : x(kP - static_cast<uint64_t>(-v));
}

// A current and a next row of both master tables, and the challenges.
struct RowPair {
  // All five vectors have the full layout width from the start, and the tests treat a fresh
  // RowPair as all zeros.
  std::vector<BFieldElement> main = std::vector<BFieldElement>(t::kNumMainColumns);
  std::vector<BFieldElement> next_main = std::vector<BFieldElement>(t::kNumMainColumns);
  std::vector<XFieldElement> aux = std::vector<XFieldElement>(t::kNumAuxColumns);
  std::vector<XFieldElement> next_aux = std::vector<XFieldElement>(t::kNumAuxColumns);
  std::vector<XFieldElement> challenges = std::vector<XFieldElement>(challenge_id::kNumChallenges);

  // Accepts a column enum of any main table and turns it into an index into the master row, so one
  // accessor serves program, processor and hash columns alike.
  template <t::MainColumn C>
  BFieldElement& cur(C c) {
    return main[t::main_column(c)];
  }
  template <t::MainColumn C>
  BFieldElement& next(C c) {
    return next_main[t::main_column(c)];
  }
  BFieldElement& dl(size_t k) { return main[t::kMainTransitionDegreeLowering.column(k)]; }
  XFieldElement& aux_dl(size_t k) { return aux[t::kAuxTransitionDegreeLowering.column(k)]; }

  // The derived columns of the current row: the main section, then the aux section.
  void fill() {
    // The main section goes first because the aux fill takes the current main row as input and so
    // must see its derived columns finished.
    fill_transition_degree_lowering(MutableRowView<BFieldElement>(main.data(), main.size(), 1),
                                    MainRow<BFieldElement>(next_main.data(), next_main.size(), 1));
    fill_aux_transition_degree_lowering(
        MainRow<BFieldElement>(main.data(), main.size(), 1),
        MainRow<BFieldElement>(next_main.data(), next_main.size(), 1),
        MutableRowView<XFieldElement>(aux.data(), aux.size(), 1),
        AuxRow(next_aux.data(), next_aux.size(), 1), challenges);
  }
  // Never fills by itself, so a caller can change one derived column and see the effect on the
  // constraints.
  [[nodiscard]] std::vector<XFieldElement> evaluate() const {
    return evaluate_transition_constraints(
        MainRow<BFieldElement>(main.data(), main.size(), 1), AuxRow(aux.data(), aux.size(), 1),
        MainRow<BFieldElement>(next_main.data(), next_main.size(), 1),
        AuxRow(next_aux.data(), next_aux.size(), 1), challenges);
  }
};

// With small set, main values lie in 0..7, which makes zeros and equal values frequent; otherwise
// they span the base field. Aux values and challenges are always drawn from the extension field.
// Derived columns get random values too, and they hold them until fill() runs.
RowPair random_pair(std::mt19937_64& rng, bool small) {
  RowPair r;
  for (auto* row : {&r.main, &r.next_main}) {
    for (auto& v : *row) v = small ? b(rng() % 8) : lumera::math::sample_bfield_element(rng);
  }
  for (auto* row : {&r.aux, &r.next_aux}) {
    for (auto& v : *row) v = lumera::math::sample_xfield_element(rng);
  }
  for (auto& v : r.challenges) v = lumera::math::sample_xfield_element(rng);
  return r;
}

// Without a fill the derived columns stay zero as well, so each result is the constant term of its
// constraint.
TEST(TransitionConstraints, AllZeroRowsGiveTheListedValues) {
  const RowPair zero;
  std::vector<XFieldElement> expected(kTransitionConstraintCount, x(0));
  // Entries 0 and 7 are counters, giving 0 − 0 − 1; entries 73 and 74 define T3 and T4.
  for (size_t i : {0, 7, 49, 73, 74, 315}) expected[i] = s(-1);
  expected[209] = s(-20160);
  expected[210] = expected[211] = s(-24);
  // At ci = 0 the four negative factors multiply to +3655680, and the constraint is the column
  // minus that product, hence the minus sign.
  expected[235] = s(-(56 * 48 * 34 * 40));  // T165 = (ci − 56)(ci − 48)(ci − 34)(ci − 40)
  expected[273] = s(-512);
  expected[322] = s(-2);
  expected[330] = expected[394] = s(1);
  EXPECT_EQ(zero.evaluate(), expected);
}

// One counter overshoots by one and the other stalls, so the results differ in sign and a reversed
// subtraction would show.
TEST(TransitionConstraints, CountersStepByOne) {
  RowPair r;
  r.cur(t::ProgramMainColumn::ProgramAddress) = b(7);
  r.next(t::ProgramMainColumn::ProgramAddress) = b(9);
  r.cur(t::ProcessorMainColumn::Clock) = b(3);
  r.next(t::ProcessorMainColumn::Clock) = b(3);
  const auto v = r.evaluate();
  EXPECT_EQ(v[0], x(1));   // 9 − 7 − 1
  EXPECT_EQ(v[7], s(-1));  // 3 − 3 − 1
}

TEST(TransitionConstraints, BaseFieldInputsGiveBaseFieldValues) {
  std::mt19937_64 rng(7);
  RowPair r = random_pair(rng, false);
  // Replaces the extension values from random_pair with lifted base field values. Any constraint
  // with base field coefficients must then stay in the base field, whatever the derived columns
  // hold.
  for (auto* row : {&r.aux, &r.next_aux, &r.challenges}) {
    for (auto& v : *row) v = XFieldElement(lumera::math::sample_bfield_element(rng));
  }
  for (const XFieldElement& v : r.evaluate()) {
    EXPECT_EQ(v.coefficients[1], b(0));
    EXPECT_EQ(v.coefficients[2], b(0));
  }
}

// After the fill every defining constraint vanishes, and +1 on a derived column raises its
// own constraint by exactly 1; the fill reads no derived column of the next row.
TEST(TransitionDegreeLowering, FilledColumnsSatisfyTheirDefiningConstraints) {
  std::mt19937_64 rng(42);
  // Odd trials use small main values, even trials full-range ones.
  for (int trial = 0; trial < 6; ++trial) {
    RowPair r = random_pair(rng, trial % 2 == 1);
    r.fill();
    const auto values = r.evaluate();
    for (size_t k = 0; k < kMainDerived; ++k) {
      EXPECT_EQ(values[kFirstMainDefinition + k], x(0)) << "T" << k;
    }
    for (size_t k = 0; k < kAuxDerived; ++k) {
      EXPECT_EQ(values[kFirstAuxDefinition + k], x(0)) << "A" << k;
    }
    for (size_t k = 0; k < kMainDerived; ++k) {
      // Each bump works on a fresh copy, so changes do not add up. Only the column's own
      // constraint is read, since other definitions may use the bumped column and change too.
      RowPair bumped = r;
      bumped.dl(k) += b(1);
      EXPECT_EQ(bumped.evaluate()[kFirstMainDefinition + k], x(1)) << "T" << k;
    }
    for (size_t k = 0; k < kAuxDerived; ++k) {
      RowPair bumped = r;
      bumped.aux_dl(k) += x(1);
      EXPECT_EQ(bumped.evaluate()[kFirstAuxDefinition + k], x(1)) << "A" << k;
    }
    // Starts from the filled row, so this also shows that a second fill reproduces the same
    // values.
    RowPair refilled = r;
    for (size_t c = t::kMainTransitionDegreeLowering.columns.begin;
         c < t::kMainTransitionDegreeLowering.columns.end; ++c) {
      refilled.next_main[c] = lumera::math::sample_bfield_element(rng);
    }
    refilled.fill();
    EXPECT_EQ(refilled.main, r.main);
    EXPECT_EQ(refilled.aux, r.aux);
  }
}

// The fill agrees with the defining polynomials written over column indices.
TEST(TransitionDegreeLowering, FillMatchesTheIndependentDefinitions) {
  const auto definitions = test_definitions::transition_column_definitions();
  ASSERT_EQ(definitions.size(), kMainDerived);
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 8; ++trial) {
    RowPair r = random_pair(rng, trial % 2 == 1);
    std::vector<BFieldElement> expected = r.main;
    // Definitions run in list order on one growing row, so each can use columns written before it.
    // One that ran too early would read the random value still in place there.
    for (const auto& [column, f] : definitions) expected[column] = f(expected, r.next_main);
    r.fill();
    for (const auto& [column, f] : definitions) {
      EXPECT_EQ(r.main[column], expected[column]) << "column " << column;
    }
  }
}

struct Deselector {
  std::string_view instruction;
  uint32_t opcode;
  size_t column;  // k of Tk
  int value;      // on its own opcode
};

// Each instruction deselector is its noted value on its own opcode and 0 on the other 45.
TEST(TransitionDegreeLowering, InstructionDeselectors) {
  const std::vector<Deselector> deselectors = {
      {"pop", 3, 46, -1},
      {"push", 1, 41, 1},
      {"divine", 9, 54, -1},
      {"pick", 17, 56, -1},
      {"place", 25, 58, 1},
      {"dup", 33, 42, -1},
      {"swap", 41, 60, 1},
      {"halt", 0, 78, -1},
      {"nop", 8, 81, 1},
      {"skiz", 2, 49, 1},
      {"call", 49, 82, 1},
      {"return", 16, 100, 1},
      {"recurse", 24, 90, -1},
      {"recurse_or_return", 32, 83, 1},
      {"assert", 10, 57, -1},
      {"read_mem", 57, 51, -1},
      {"write_mem", 11, 59, 1},
      {"hash", 18, 70, -1},
      {"assert_vector", 26, 72, 1},
      {"sponge_init", 40, 92, -1},
      {"sponge_absorb", 34, 93, -1},
      {"sponge_absorb_mem", 48, 95, -1},
      {"sponge_squeeze", 56, 97, 1},
      {"add", 42, 68, 1},
      {"addi", 65, 96, -1},
      {"mul", 50, 69, 1},
      {"invert", 64, 98, 1},
      {"eq", 58, 75, -1},
      {"split", 4, 76, 1},
      {"lt", 6, 73, -1},
      {"and", 14, 77, 1},
      {"xor", 22, 79, 1},
      {"log_2_floor", 12, 104, -1},
      {"pow", 30, 84, -1},
      {"div_mod", 20, 101, -1},
      {"pop_count", 28, 108, 1},
      {"xx_add", 66, 103, -1},
      {"xx_mul", 74, 106, 1},
      {"x_invert", 72, 115, -1},
      {"xb_mul", 82, 127, 1},
      {"read_io", 73, 128, 1},
      {"write_io", 19, 110, 1},
      {"merkle_step", 36, 133, -1},
      {"merkle_step_mem", 44, 132, 1},
      {"xx_dot_step", 80, 137, -1},
      {"xb_dot_step", 88, 138, 1},
  };
  // Guards the table size, because the loops below only check the opcodes listed.
  ASSERT_EQ(deselectors.size(), 46u);
  for (const Deselector& own : deselectors) {
    RowPair r;
    for (size_t bit = 0; bit < 7; ++bit) {
      // Lowest bit first, in consecutive columns: opcode 57 gives 1, 0, 0, 1, 1, 1, 0. Seven bits
      // cover the largest opcode, 88.
      r.main[t::main_column(t::ProcessorMainColumn::InstructionBit0) + bit] =
          b((own.opcode >> bit) & 1);
    }
    // Must agree with the bits above, as derived columns may be computed from the opcode itself,
    // as T165 is.
    r.cur(t::ProcessorMainColumn::CurrentInstruction) = b(own.opcode);
    r.fill();
    for (const Deselector& d : deselectors) {
      // The signed value is built in the extension field, so its first coefficient is taken to
      // compare with a base field column.
      EXPECT_EQ(r.dl(d.column), d.column == own.column ? s(d.value).coefficients[0] : b(0))
          << "T" << d.column << " on " << own.instruction;
    }
  }
}

TEST(TransitionDegreeLowering, ArgumentIndicators) {
  // Tk is 1 exactly for the argument n = hv0 + 2 hv1 + 4 hv2 + 8 hv3 listed with it.
  const size_t indicator[16] = {116, 26,  27,  29,  31,  33,  117, 118,
                                119, 120, 121, 122, 123, 124, 125, 126};
  for (uint64_t n = 0; n < 16; ++n) {
    RowPair r;
    for (size_t bit = 0; bit < 4; ++bit) {
      r.main[t::main_column(t::ProcessorMainColumn::HelperVariable0) + bit] = b((n >> bit) & 1);
    }
    r.fill();
    for (uint64_t m = 0; m < 16; ++m) EXPECT_EQ(r.dl(indicator[m]), b(m == n)) << n << " " << m;
  }
}

TEST(ProcessorTransitions, PushCaseAndPaddingNextRow) {
  std::mt19937_64 rng(3);
  RowPair r = random_pair(rng, false);
  // Clearing every derived column and then setting T41 leaves push as the only active instruction.
  // Calling fill() here would overwrite this choice.
  for (size_t k = 0; k < kMainDerived; ++k) r.dl(k) = b(0);
  for (size_t k = 0; k < kAuxDerived; ++k) r.aux_dl(k) = x(0);
  r.dl(41) = b(1);
  r.next(t::ProcessorMainColumn::IsPadding) = b(0);
  const auto push = r.evaluate();
  EXPECT_EQ(push[283], XFieldElement(r.next(t::ProcessorMainColumn::StackRegister0) -
                                     r.cur(t::ProcessorMainColumn::NextInstructionOrArgument)));
  EXPECT_EQ(push[9], XFieldElement(r.next(t::ProcessorMainColumn::JumpStackPointer) -
                                   r.cur(t::ProcessorMainColumn::JumpStackPointer)));

  // Derived columns stay random here, so the expected values hold only if padding switches the
  // instruction cases off.
  RowPair padded = random_pair(rng, false);
  padded.next(t::ProcessorMainColumn::IsPadding) = b(1);
  const auto values = padded.evaluate();
  EXPECT_EQ(values[9], x(0));
  for (size_t i = 295; i <= 313; ++i) EXPECT_EQ(values[i], x(0)) << i;
  // Constraint 283, which tied the new stack top to the argument for push, now requires the
  // instruction pointer to stay put.
  EXPECT_EQ(values[283], XFieldElement(padded.next(t::ProcessorMainColumn::InstructionPointer) -
                                       padded.cur(t::ProcessorMainColumn::InstructionPointer)));
  // The running evaluation argument must carry over unchanged into a padding row.
  EXPECT_EQ(values[294], padded.next_aux[t::aux_column(t::ProcessorAuxColumn::OutputTableEvalArg)] -
                             padded.aux[t::aux_column(t::ProcessorAuxColumn::OutputTableEvalArg)]);
}

TEST(HashTransitions, RoundConstantsAndFirstRounds) {
  std::mt19937_64 rng(5);
  RowPair r = random_pair(rng, false);
  // A next row at round 0 is not tied to its predecessor by the round constraints.
  r.next(t::HashMainColumn::RoundNumber) = b(0);
  auto values = r.evaluate();
  for (size_t i = 31; i <= 46; ++i) EXPECT_EQ(values[i], x(0)) << i;
  // Leaving round 0 makes the same constraints active, so the baseline has to be evaluated again.
  r.next(t::HashMainColumn::RoundNumber) = b(1);
  values = r.evaluate();
  for (size_t i = 0; i < 16; ++i) {
    RowPair bumped = r;
    // The random row does not satisfy these constraints, so the check is on the change: constant i
    // enters constraint 31 + i with coefficient 1.
    bumped.main[t::main_column(t::HashMainColumn::RoundConstant0) + i] += b(1);
    EXPECT_EQ(bumped.evaluate()[31 + i], values[31 + i] + x(1)) << i;
  }
}

}  // namespace
}  // namespace orvik_air::constraints
