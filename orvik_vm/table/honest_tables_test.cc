// The constraints on honest tables: the nine execution tables filled, padded and extended
// from real runs, placed in master rows with the degree-lowering columns filled, make every
// constraint vanish (initial ones on row 0, consistency ones on every row, transition ones on
// every pair of neighbouring rows, terminal ones on the last row), and a changed cell makes
// the constraint it breaks non-zero.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumera/panic.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/jump_stack/jump_stack_table.h"
#include "orvik_vm/table/lookup/lookup_table.h"
#include "orvik_vm/table/op_stack/op_stack_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/program/program_table.h"
#include "orvik_vm/table/ram/ram_table.h"
#include "orvik_vm/table/testing/honest_runs.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/table/u32/u32_table.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table {
namespace {

namespace air = orvik_air::table;
namespace constraints = orvik_air::constraints;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using test_runs::challenges_for;
using test_runs::every_instruction;
using test_runs::input_of;
using test_runs::programs;
using test_runs::trace_of;

// The constraints (by index within their kind) that name only a table's own columns and the
// derived columns computed from them.
const std::set<size_t> kProgramInitial = {0, 1, 2, 31, 32, 33};
const std::set<size_t> kProgramConsistency = {0, 1, 2, 3};
const std::set<size_t> kRamInitial = {21, 48, 49, 50, 51, 52, 53};
const std::set<size_t> kU32Initial = {80};
const std::set<size_t> kU32Consistency = {61, 62, 63, 64, 65, 66, 67, 68,
                                          69, 70, 71, 72, 73, 74, 75};

// Both ends are included: range(23, 26) holds 23, 24, 25 and 26. A first above last gives the
// empty set.
std::set<size_t> range(size_t first, size_t last) {
  std::set<size_t> out;
  for (size_t i = first; i <= last; ++i) out.insert(i);
  return out;
}

// The transition constraints of each table, and the defining constraints of the transition
// degree-lowering columns; the processor's instruction constraints 283..320 are checked with
// every other constraint below.
const std::set<size_t> kProgramTransition = {0, 1, 2, 3, 4, 5, 6, 280, 281, 282};
// Together with the instruction constraints 283..320, these sets split 0..397 without a gap or an
// overlap. Each table has one block below 70 and one from 280 up, with the definitions of derived
// columns behind each group at 70..279 and 360..397. An index that moves in one set therefore
// shifts the sets after it too.
const std::set<size_t> kProcessorTransition = {7, 8, 9};
const std::set<size_t> kRamTransition = {13, 14, 15, 16, 17, 18, 323, 324, 325, 326, 327, 328};
const std::set<size_t> kOpStackTransition = {10, 11, 12, 321, 322};
const std::set<size_t> kJumpStackTransition = {19, 20, 21, 22, 329, 330};
// The lambda is called on the spot, so the set can be const although two ranges are merged into
// it: 23..46 and 331..353, 47 constraints in all.
const std::set<size_t> kHashTransition = [] {
  std::set<size_t> out = range(23, 46);
  out.merge(range(331, 353));
  return out;
}();
const std::set<size_t> kCascadeTransition = {47, 354, 355};
const std::set<size_t> kLookupTransition = {48, 49, 356, 357};
const std::set<size_t> kU32Transition = [] {
  std::set<size_t> out = range(50, 69);
  out.merge(std::set<size_t>{358, 359});
  return out;
}();
const std::set<size_t> kDefinitions = [] {
  std::set<size_t> out = range(70, 279);
  out.merge(range(360, 397));
  return out;
}();
// Defined after the sets it points to, because globals in one file are initialised from top to
// bottom and an earlier place would read sets that do not exist yet. The union leaves out
// kRamTransition and 283..320; those are covered where the transition test goes through all 398
// constraints.
const std::set<size_t> kCheckedTransition = [] {
  std::set<size_t> out;
  for (const auto* part : {&kProgramTransition, &kProcessorTransition, &kOpStackTransition,
                           &kJumpStackTransition, &kHashTransition, &kCascadeTransition,
                           &kLookupTransition, &kU32Transition, &kDefinitions}) {
    out.insert(part->begin(), part->end());
  }
  return out;
}();

// The index of the terminal constraint of that name.
size_t terminal_named(std::string_view name) {
  const auto& names = constraints::kTerminalConstraintNames;
  const auto it = std::ranges::find(names, name);
  // A name that is not in the list stops with a panic instead of yielding an index one past the
  // end. kTerminalOnMain looks its names up during static initialisation, so a wrong name there
  // ends the program before the first test.
  if (it == names.end()) lumera::panic(fmt::format("no terminal constraint \"{}\"", name));
  return static_cast<size_t>(it - names.begin());
}

std::set<size_t> terminals_named(std::initializer_list<std::string_view> names) {
  std::set<size_t> out;
  for (const std::string_view name : names) out.insert(terminal_named(name));
  return out;
}

// The terminal constraints the changed-last-row cases are scoped to; the RAM table's Bezout
// relation and the processor's argument closings are checked with every other terminal
// constraint below.
const std::set<size_t> kTerminalOnMain = terminals_named({
    "program ends in hash padding",
    "program: a non-padding last row ends a chunk",
    "processor ends at halt",
    "hash: a non-padding last row ends a permutation or is a sponge_init row",
    "U32: last section complete (left)",
    "U32: last section complete (right)",
    "hash: program digest attested when the last row is in program-hashing mode",
    "program chunks into the hash table",
    "hash limbs into the cascade",
    "cascade into the lookup table",
    "lookup table's public evaluation",
});

// How tall the tables of a run are made: one row more than the tallest table needs, so that
// every table has a padding row, or exactly the prover's padded height.
enum class Height { kWithPaddingRow, kPadded };

// The honest tables of one run, and master rows built from them.
struct HonestRun {
  explicit HonestRun(const std::string& code, Height h = Height::kWithPaddingRow)
      : HonestRun(trace_of(code), input_of(code), h) {}
  // Taking the run and the input apart lets a test claim something that the trace does not do,
  // such as an altered output or an input never read. The trace is moved into its member first,
  // and the height and challenges are then computed from that member. For a trace height of 16,
  // kWithPaddingRow gives bit_ceil(17) = 32 and kPadded gives 16; for 20 both give 32.
  HonestRun(vm::TracedRun run, std::vector<BFieldElement> input, Height h = Height::kWithPaddingRow)
      : trace(std::move(run.trace)),
        height(std::bit_ceil(trace.height() + (h == Height::kWithPaddingRow ? 1 : 0))),
        challenges(challenges_for(trace, std::move(input), std::move(run.public_output))),
        program(height),
        ram(height),
        processor(height),
        op_stack(height),
        jump_stack(height),
        hash(height),
        cascade(height),
        lookup(height),
        u32(height) {
    // The same three steps serve every table: fill writes the used rows, pad takes their number
    // and completes the rest, and extend accumulates over the main columns, so it has to come
    // last.
    program::ProgramTable::fill(program.main.view(), trace);
    program::ProgramTable::pad(program.main.view(), trace.padded_program_length());
    program::ProgramTable::extend(std::as_const(program.main).view(), program.aux.view(),
                                  challenges);
    u32::U32Table::fill(u32.main.view(), trace);
    u32::U32Table::pad(u32.main.view(), trace.u32_table_height());
    u32::U32Table::extend(std::as_const(u32.main).view(), u32.aux.view(), challenges);

    // The processor table takes the clock-jump differences that the op-stack, RAM and jump-stack
    // fills return. These three fills must therefore run before the processor's, while their
    // padding and extension may come later, as they do for the op stack and the jump stack.
    master_table::ClkJumpDiffs diffs;
    diffs.op_stack = op_stack::OpStackTable::fill(op_stack.main.view(), trace);
    diffs.ram = ram::RamTable::fill(ram.main.view(), trace);
    ram::RamTable::pad(ram.main.view(), trace.ram_trace.n_rows());
    ram::RamTable::extend(std::as_const(ram.main).view(), ram.aux.view(), challenges);
    diffs.jump_stack = jump_stack::JumpStackTable::fill(jump_stack.main.view(), trace);
    // The jump-stack table uses as many rows as the processor, so this count pads both.
    const size_t steps = trace.processor_trace.n_rows();
    processor::ProcessorTable::fill(processor.main.view(), trace, std::move(diffs));
    processor::ProcessorTable::pad(processor.main.view(), steps);
    processor::ProcessorTable::extend(std::as_const(processor.main).view(), processor.aux.view(),
                                      challenges);
    op_stack::OpStackTable::pad(op_stack.main.view(), trace.op_stack_underflow_trace.n_rows());
    op_stack::OpStackTable::extend(std::as_const(op_stack.main).view(), op_stack.aux.view(),
                                   challenges);
    jump_stack::JumpStackTable::pad(jump_stack.main.view(), steps);
    jump_stack::JumpStackTable::extend(std::as_const(jump_stack.main).view(), jump_stack.aux.view(),
                                       challenges);
    hash::HashTable::fill(hash.main.view(), trace);
    hash::HashTable::pad(hash.main.view(), trace.program_hash_trace.n_rows() +
                                               trace.sponge_trace.n_rows() +
                                               trace.hash_trace.n_rows());
    hash::HashTable::extend(std::as_const(hash.main).view(), hash.aux.view(), challenges);
    cascade::CascadeTable::fill(cascade.main.view(), trace);
    cascade::CascadeTable::pad(cascade.main.view(), trace.cascade_multiplicities.size());
    cascade::CascadeTable::extend(std::as_const(cascade.main).view(), cascade.aux.view(),
                                  challenges);
    lookup::LookupTable::fill(lookup.main.view(), trace);
    lookup::LookupTable::pad(lookup.main.view(), lookup::LOOKUP_TABLE_LEN);
    lookup::LookupTable::extend(std::as_const(lookup.main).view(), lookup.aux.view(), challenges);
  }

  // Copies row r of one table to that table's place in the master row, where local column c
  // becomes first_main + c or first_aux + c. Nothing is checked against the vectors' size, so they
  // must already have the full master width.
  template <typename Tables>
  static void place(const Tables& t, air::TableId id, size_t r, std::vector<BFieldElement>& main,
                    std::vector<XFieldElement>& aux) {
    const size_t first_main = air::main_columns_of(id).begin;
    const size_t first_aux = air::aux_columns_of(id).begin;
    for (size_t c = 0; c < t.main.n_columns(); ++c) main[first_main + c] = t.main(r, c);
    for (size_t c = 0; c < t.aux.n_columns(); ++c) aux[first_aux + c] = t.aux(r, c);
  }

  // Master row r: the tables' cells at their master columns, zero elsewhere, and the derived
  // columns of the initial and consistency sections filled.
  void rows(size_t r, std::vector<BFieldElement>& main, std::vector<XFieldElement>& aux) const {
    // The vectors are reused from row to row by the callers; assign sets the width and also clears
    // whatever the previous row left, derived columns included.
    main.assign(air::kNumMainColumns, BFieldElement());
    aux.assign(air::kNumAuxColumns, XFieldElement());
    place(program, air::TableId::Program, r, main, aux);
    place(processor, air::TableId::Processor, r, main, aux);
    place(op_stack, air::TableId::OpStack, r, main, aux);
    place(jump_stack, air::TableId::JumpStack, r, main, aux);
    place(ram, air::TableId::Ram, r, main, aux);
    place(hash, air::TableId::Hash, r, main, aux);
    place(cascade, air::TableId::Cascade, r, main, aux);
    place(lookup, air::TableId::Lookup, r, main, aux);
    place(u32, air::TableId::U32, r, main, aux);
    const constraints::MutableRowView<BFieldElement> row(main.data(), main.size(), 1);
    // The derived columns are computed from the cells placed above, so these calls come last. The
    // transition section also needs the next row and stays zero here until fill_transition is
    // called.
    constraints::fill_initial_degree_lowering(row);
    constraints::fill_consistency_degree_lowering(row);
  }

  std::vector<XFieldElement> initial(const std::vector<BFieldElement>& main,
                                     const std::vector<XFieldElement>& aux) const {
    return constraints::evaluate_initial_constraints(
        constraints::MainRow<BFieldElement>(main.data(), main.size(), 1),
        constraints::AuxRow(aux.data(), aux.size(), 1), challenges.values());
  }
  // Static because consistency constraints, as evaluated here, depend on neither the auxiliary row
  // nor the challenges.
  static std::vector<XFieldElement> consistency(const std::vector<BFieldElement>& main) {
    return constraints::evaluate_consistency_constraints(
        constraints::MainRow<BFieldElement>(main.data(), main.size(), 1));
  }

  std::vector<XFieldElement> terminal(const std::vector<BFieldElement>& main,
                                      const std::vector<XFieldElement>& aux) const {
    return constraints::evaluate_terminal_constraints(
        constraints::MainRow<BFieldElement>(main.data(), main.size(), 1),
        constraints::AuxRow(aux.data(), aux.size(), 1), challenges.values());
  }

  // Master rows r and r + 1, the transition degree-lowering columns of row r filled.
  struct Pair {
    std::vector<BFieldElement> main, next_main;
    std::vector<XFieldElement> aux, next_aux;
  };
  // r + 1 must be a row too, so r goes up to height - 2 at most. Both rows have to be in place
  // before the transition columns, since those of row r are computed from the two together.
  [[nodiscard]] Pair pair(size_t r) const {
    Pair p;
    rows(r, p.main, p.aux);
    rows(r + 1, p.next_main, p.next_aux);
    fill_transition(p);
    return p;
  }
  // Recomputes the transition columns of the first row from the pair as it is now. A test that
  // edits a cell calls this again; with the old values left in place, the constraints defining
  // those columns would break as well and hide which constraint the edit really hits.
  void fill_transition(Pair& p) const {
    const constraints::MainRow<BFieldElement> next(p.next_main.data(), p.next_main.size(), 1);
    constraints::fill_transition_degree_lowering(
        constraints::MutableRowView<BFieldElement>(p.main.data(), p.main.size(), 1), next);
    // The auxiliary fill reads p.main, so it runs after the derived main columns have been
    // written.
    constraints::fill_aux_transition_degree_lowering(
        constraints::MainRow<BFieldElement>(p.main.data(), p.main.size(), 1), next,
        constraints::MutableRowView<XFieldElement>(p.aux.data(), p.aux.size(), 1),
        constraints::AuxRow(p.next_aux.data(), p.next_aux.size(), 1), challenges.values());
  }
  [[nodiscard]] std::vector<XFieldElement> transition(const Pair& p) const {
    return constraints::evaluate_transition_constraints(
        constraints::MainRow<BFieldElement>(p.main.data(), p.main.size(), 1),
        constraints::AuxRow(p.aux.data(), p.aux.size(), 1),
        constraints::MainRow<BFieldElement>(p.next_main.data(), p.next_main.size(), 1),
        constraints::AuxRow(p.next_aux.data(), p.next_aux.size(), 1), challenges.values());
  }

  // The order of these members is also the order of initialisation: height and challenges need
  // trace, and the table matrices need height.
  aet::AlgebraicExecutionTrace trace;
  size_t height;
  challenges::Challenges challenges;
  test_tables::TableMatrices<air::ProgramMainColumn, air::ProgramAuxColumn> program;
  test_tables::TableMatrices<air::RamMainColumn, air::RamAuxColumn> ram;
  test_tables::TableMatrices<air::ProcessorMainColumn, air::ProcessorAuxColumn> processor;
  test_tables::TableMatrices<air::OpStackMainColumn, air::OpStackAuxColumn> op_stack;
  test_tables::TableMatrices<air::JumpStackMainColumn, air::JumpStackAuxColumn> jump_stack;
  test_tables::TableMatrices<air::HashMainColumn, air::HashAuxColumn> hash;
  test_tables::TableMatrices<air::CascadeMainColumn, air::CascadeAuxColumn> cascade;
  test_tables::TableMatrices<air::LookupMainColumn, air::LookupAuxColumn> lookup;
  test_tables::TableMatrices<air::U32MainColumn, air::U32AuxColumn> u32;
};

// Gives the indices instead of a yes or no, so a failed comparison prints which constraints did
// not vanish. Every index in `of` must be below values.size(), as the access is not checked.
std::set<size_t> nonzero(const std::vector<XFieldElement>& values, const std::set<size_t>& of) {
  std::set<size_t> out;
  for (size_t i : of) {
    if (!values[i].is_zero()) out.insert(i);
  }
  return out;
}

// Every constraint of a kind, by index.
std::set<size_t> every(size_t count) { return range(0, count - 1); }

// The runs every constraint must vanish on: the honest programs with a padding row in every
// table, and the runs in which one table fills the padded height.
struct Run {
  std::string code;
  Height h;
};
// Both heights matter. With a padding row, the step from used rows to padding is tested in every
// table; at the padded height, the table that fills it has no padding at all, and its last used
// row has to meet the terminal constraints directly.
std::vector<Run> vanishing_runs() {
  std::vector<Run> out;
  for (const std::string& code : programs()) out.push_back({code, Height::kWithPaddingRow});
  for (const auto& run : test_runs::full_height_runs()) out.push_back({run.code, Height::kPadded});
  return out;
}

// Guards the premise of the kPadded runs. If one of these programs changed and its table no longer
// reached the full height, the other tests would still pass, but without covering a table that has
// no padding row.
TEST(HonestTables, FullHeightRunsFillThePaddedHeight) {
  for (const auto& run : test_runs::full_height_runs()) {
    SCOPED_TRACE(run.table);
    const HonestRun honest(run.code, Height::kPadded);
    EXPECT_EQ(run.table_height(honest.trace), honest.height);
  }
}

TEST(HonestTables, InitialConstraintsVanishOnTheFirstRow) {
  for (const auto& [code, h] : vanishing_runs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code, h);
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    run.rows(0, main, aux);
    const auto values = run.initial(main, aux);
    EXPECT_EQ(nonzero(values, kProgramInitial), std::set<size_t>{});
    EXPECT_EQ(nonzero(values, kRamInitial), std::set<size_t>{});
    EXPECT_EQ(nonzero(values, kU32Initial), std::set<size_t>{});
    // The fixed count makes a constraint that is added or removed fail here, as a reminder that
    // the index sets above are numbered for 81 constraints, 0 to 80.
    ASSERT_EQ(values.size(), 81u);
    EXPECT_EQ(nonzero(values, every(values.size())), std::set<size_t>{});
  }
}

TEST(HonestTables, ConsistencyConstraintsVanishOnEveryRow) {
  for (const auto& [code, h] : vanishing_runs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code, h);
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    for (size_t r = 0; r < run.height; ++r) {
      SCOPED_TRACE(r);
      run.rows(r, main, aux);
      const auto values = HonestRun::consistency(main);
      EXPECT_EQ(nonzero(values, kProgramConsistency), std::set<size_t>{});
      EXPECT_EQ(nonzero(values, kU32Consistency), std::set<size_t>{});
      ASSERT_EQ(values.size(), 94u);
      // ASSERT ends the test at the first bad row, so one broken constraint does not report itself
      // for each of the following rows too.
      ASSERT_EQ(nonzero(values, every(values.size())), std::set<size_t>{});
    }
  }
}

TEST(HonestTables, TransitionConstraintsVanishOnEveryPairOfRows) {
  for (const auto& [code, h] : vanishing_runs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code, h);
    // height rows form height - 1 pairs; the last row is not paired with the first.
    for (size_t r = 0; r + 1 < run.height; ++r) {
      SCOPED_TRACE(r);
      const auto values = run.transition(run.pair(r));
      ASSERT_EQ(nonzero(values, kCheckedTransition), std::set<size_t>{});
      ASSERT_EQ(values.size(), 398u);
      ASSERT_EQ(nonzero(values, every(values.size())), std::set<size_t>{});
    }
  }
}

TEST(HonestTables, TerminalConstraintsVanishOnTheLastRow) {
  for (const auto& [code, h] : vanishing_runs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code, h);
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    run.rows(run.height - 1, main, aux);
    const auto values = run.terminal(main, aux);
    EXPECT_EQ(nonzero(values, kTerminalOnMain), std::set<size_t>{});
    ASSERT_EQ(values.size(), 23u);
    EXPECT_EQ(nonzero(values, every(values.size())), std::set<size_t>{});
  }
}

// Each case alters one cell of a last row that satisfies all terminal constraints and expects
// exactly one of kTerminalOnMain to break. An exact set is compared, so a change that hit a second
// constraint in the scope would fail too.
TEST(HonestTables, AChangedLastRowBreaksItsTerminalConstraint) {
  const HonestRun run(every_instruction());
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(run.height - 1, main, aux);
  const XFieldElement one(BFieldElement(1));
  // `column` is an index into the master main row or the master auxiliary row, depending on
  // in_aux.
  struct Case {
    const char* what;
    size_t column;
    bool in_aux;
    const char* expected;
  };
  const Case cases[] = {
      {"last instruction nop", air::main_column(air::ProcessorMainColumn::CurrentInstruction),
       false, "processor ends at halt"},
      {"U32 right operand", air::main_column(air::U32MainColumn::RightOperand), false,
       "U32: last section complete (right)"},
      {"send-chunk evaluation", air::aux_column(air::ProgramAuxColumn::SendChunkRunningEvaluation),
       true, "program chunks into the hash table"},
      {"a limb log derivative",
       air::aux_column(air::HashAuxColumn::State2Limb1CascadeLogDerivative), true,
       "hash limbs into the cascade"},
      {"cascade byte client",
       air::aux_column(air::CascadeAuxColumn::LookupTableClientLogDerivative), true,
       "cascade into the lookup table"},
      {"public evaluation", air::aux_column(air::LookupAuxColumn::PublicRunningEvaluation), true,
       "lookup table's public evaluation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BFieldElement> changed_main = main;
    std::vector<XFieldElement> changed_aux = aux;
    if (c.in_aux) {
      changed_aux[c.column] += one;
    } else {
      // Auxiliary cells are raised by one, which is a change whatever the run produced. Main cells
      // get a fixed value instead: 8 for the instruction, the nop of the case name, and 1 for the
      // U32 operand.
      const bool instruction =
          c.column == air::main_column(air::ProcessorMainColumn::CurrentInstruction);
      changed_main[c.column] = instruction ? BFieldElement(8) : BFieldElement(1);
    }
    EXPECT_EQ(nonzero(run.terminal(changed_main, changed_aux), kTerminalOnMain),
              std::set<size_t>{terminal_named(c.expected)});
  }
  {  // a last hash row in program-hashing mode attests the digest; mode 0 attests nothing
    // The last row is padding in this run, so it is dressed up as the end of a program-hashing
    // permutation. Round 5 is needed as well as mode 1: with an earlier round the constraint that
    // a non-padding last row ends a permutation would break too. State4 is the fifth of the five
    // digest words.
    std::vector<BFieldElement> changed = main;
    changed[air::main_column(air::HashMainColumn::Mode)] = BFieldElement(1);
    changed[air::main_column(air::HashMainColumn::RoundNumber)] = BFieldElement(5);
    changed[air::main_column(air::HashMainColumn::State4)] += BFieldElement(1);
    EXPECT_EQ(nonzero(run.terminal(changed, aux), kTerminalOnMain),
              terminals_named({"hash: program digest attested when the last row is in "
                               "program-hashing mode"}));
    changed[air::main_column(air::HashMainColumn::Mode)] = BFieldElement(0);
    EXPECT_EQ(nonzero(run.terminal(changed, aux), kTerminalOnMain), std::set<size_t>{});
  }
}

TEST(HonestTables, AChangedProcessorArgumentBreaksItsClosing) {
  const HonestRun run(every_instruction());
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(run.height - 1, main, aux);
  // The 23 terminal constraints are the eleven closings tested here, the eleven of kTerminalOnMain
  // and the RAM table's Bezout relation. Checking all of them shows that an altered processor
  // column stays confined to its own closing.
  const std::set<size_t> all = every(23);
  const std::pair<air::ProcessorAuxColumn, const char*> cases[] = {
      {air::ProcessorAuxColumn::InstructionLookupClientLogDerivative, "instruction lookup"},
      {air::ProcessorAuxColumn::InputTableEvalArg, "public input"},
      {air::ProcessorAuxColumn::OutputTableEvalArg, "public output"},
      {air::ProcessorAuxColumn::OpStackTablePermArg, "op-stack permutation"},
      {air::ProcessorAuxColumn::RamTablePermArg, "RAM permutation"},
      {air::ProcessorAuxColumn::JumpStackTablePermArg, "jump-stack permutation"},
      {air::ProcessorAuxColumn::HashInputEvalArg, "hash input"},
      {air::ProcessorAuxColumn::HashDigestEvalArg, "hash digest"},
      {air::ProcessorAuxColumn::SpongeEvalArg, "sponge"},
      {air::ProcessorAuxColumn::U32LookupClientLogDerivative, "u32 lookup"},
      {air::ProcessorAuxColumn::ClockJumpDifferenceLookupServerLogDerivative,
       "clock-jump differences"},
  };
  for (const auto& [column, expected] : cases) {
    SCOPED_TRACE(expected);
    std::vector<XFieldElement> changed = aux;
    changed[air::aux_column(column)] += XFieldElement::one();
    EXPECT_EQ(nonzero(run.terminal(main, changed), all),
              std::set<size_t>{terminal_named(expected)});
  }
}

// The other side of each closing: every aux column a terminal constraint reads outside the
// processor table (each clock-jump-difference client, each of the sixteen limb columns, both
// Bezout coefficients), plus one at the last row, makes exactly its own entry non-zero.
TEST(HonestTables, AChangedTableArgumentBreaksItsClosing) {
  const HonestRun run(every_instruction());
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(run.height - 1, main, aux);
  // The unchanged row has to give no non-zero entry first, or those in the cases below could not
  // be put down to the changed column.
  ASSERT_EQ(nonzero(run.terminal(main, aux), every(23)), std::set<size_t>{});
  struct Case {
    size_t column;
    const char* expected;
  };
  // Several columns can feed the same closing, so names repeat: the op-stack, RAM and jump-stack
  // clients all end in "clock-jump differences", and the program and hash sides share the chunk
  // closing.
  std::vector<Case> cases = {
      {air::aux_column(air::ProgramAuxColumn::InstructionLookupLogDerivative),
       "instruction lookup"},
      {air::aux_column(air::ProgramAuxColumn::SendChunkRunningEvaluation),
       "program chunks into the hash table"},
      {air::aux_column(air::HashAuxColumn::ReceiveChunkRunningEvaluation),
       "program chunks into the hash table"},
      {air::aux_column(air::OpStackAuxColumn::RunningProductPermArg), "op-stack permutation"},
      {air::aux_column(air::RamAuxColumn::RunningProductPermArg), "RAM permutation"},
      {air::aux_column(air::JumpStackAuxColumn::RunningProductPermArg), "jump-stack permutation"},
      {air::aux_column(air::HashAuxColumn::HashInputRunningEvaluation), "hash input"},
      {air::aux_column(air::HashAuxColumn::HashDigestRunningEvaluation), "hash digest"},
      {air::aux_column(air::HashAuxColumn::SpongeRunningEvaluation), "sponge"},
      {air::aux_column(air::U32AuxColumn::U32LookupServerLogDerivative), "u32 lookup"},
      {air::aux_column(air::OpStackAuxColumn::ClockJumpDifferenceLookupLogDerivative),
       "clock-jump differences"},
      {air::aux_column(air::RamAuxColumn::ClockJumpDifferenceLookupLogDerivative),
       "clock-jump differences"},
      {air::aux_column(air::JumpStackAuxColumn::ClockJumpDifferenceLookupLogDerivative),
       "clock-jump differences"},
      {air::aux_column(air::CascadeAuxColumn::HashTableServerLogDerivative),
       "hash limbs into the cascade"},
      {air::aux_column(air::CascadeAuxColumn::LookupTableClientLogDerivative),
       "cascade into the lookup table"},
      {air::aux_column(air::LookupAuxColumn::CascadeTableServerLogDerivative),
       "cascade into the lookup table"},
      {air::aux_column(air::LookupAuxColumn::PublicRunningEvaluation),
       "lookup table's public evaluation"},
      {air::aux_column(air::RamAuxColumn::BezoutCoefficient0), "RAM: Bezout relation"},
      {air::aux_column(air::RamAuxColumn::BezoutCoefficient1), "RAM: Bezout relation"},
  };
  // The sixteen limb columns are reached by offset from State0Limb3, the first of them. This
  // relies on them staying adjacent, with no other column placed in between.
  const size_t first_limb = air::aux_column(air::HashAuxColumn::State0Limb3CascadeLogDerivative);
  for (size_t limb = 0; limb < 16; ++limb) {
    cases.push_back({first_limb + limb, "hash limbs into the cascade"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "aux column " << c.column);
    std::vector<XFieldElement> changed = aux;
    changed[c.column] += XFieldElement::one();
    EXPECT_EQ(nonzero(run.terminal(main, changed), every(23)),
              std::set<size_t>{terminal_named(c.expected)});
  }
}

// A claimed output other than the one written makes the output closing alone non-zero.
TEST(HonestTables, AClaimedOutputTheRunDoesNotWriteBreaksTheOutputClosing) {
  const std::string code = "push 3 push 4 write_io 2 halt";
  const HonestRun honest(code);
  // A second run of the same code, because the claimed output is edited while the trace stays as
  // it was. The program still writes two values; only the claim of the second one is off by one.
  vm::TracedRun run = trace_of(code);
  ASSERT_EQ(run.public_output.size(), 2u);
  run.public_output[1] += BFieldElement(1);
  const HonestRun claimed(std::move(run), {});
  for (const HonestRun* r : {&honest, &claimed}) {
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    r->rows(r->height - 1, main, aux);
    EXPECT_EQ(nonzero(r->terminal(main, aux), every(23)),
              r == &honest ? std::set<size_t>{} : terminals_named({"public output"}));
  }
}

TEST(HonestTables, AClaimedInputTheRunDoesNotReadBreaksTheInputClosing) {
  // `halt` reads nothing, so the processor's input evaluation never takes in a symbol, whereas the
  // claimed input holds one. No other closing is expected to move, hence the single name.
  const HonestRun run(trace_of("halt"), {BFieldElement(21)});
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(run.height - 1, main, aux);
  EXPECT_EQ(nonzero(run.terminal(main, aux), every(23)), terminals_named({"public input"}));
}

// The constraints whose value a change of the row pair moves.
std::set<size_t> changed(const std::vector<XFieldElement>& before,
                         const std::vector<XFieldElement>& after) {
  std::set<size_t> out;
  // Both vectors must come from the same evaluator: `after` is read at the indices of `before`.
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i]) out.insert(i);
  }
  return out;
}

TEST(HonestTables, AChangedCellBreaksItsTransitionConstraint) {
  const HonestRun run(every_instruction());
  const size_t ci = air::main_column(air::ProcessorMainColumn::CurrentInstruction);
  const size_t round = air::main_column(air::HashMainColumn::RoundNumber);
  // 0 stands for not found, so a match in row 0 itself would be passed over and the search goes on
  // to the next. The ASSERT_NE lines turn a search without a result into a failure.
  size_t add_row = 0, hash_row = 0;
  for (size_t r = 0; r + 1 < run.height; ++r) {
    std::vector<BFieldElement> main, next;
    std::vector<XFieldElement> aux;
    run.rows(r, main, aux);
    run.rows(r + 1, next, aux);
    if (add_row == 0 && main[ci] == BFieldElement(42)) add_row = r;
    // A next row in round 3 means that row r is in round 2, in the middle of a permutation, where
    // the round constant of row r enters the state of the next row.
    if (hash_row == 0 && next[round] == BFieldElement(3)) hash_row = r;
  }
  ASSERT_NE(add_row, 0u);
  ASSERT_NE(hash_row, 0u);
  {  // add: st0' is st0 + st1
    HonestRun::Pair p = run.pair(add_row);
    const auto before = run.transition(p);
    // st0 of the next row is the result of add. Raising it by one leaves the operands alone, and
    // after the refill only the instruction constraint 283 may move.
    p.next_main[air::main_column(air::ProcessorMainColumn::StackRegister0)] += BFieldElement(1);
    run.fill_transition(p);
    const auto after = run.transition(p);
    EXPECT_TRUE(before[283].is_zero());
    EXPECT_EQ(changed(before, after), std::set<size_t>{283});
  }
  {  // a read at the same address keeps the value; the processor's copy of it moves too
    const size_t pointer = air::main_column(air::RamMainColumn::RamPointer);
    const size_t access = air::main_column(air::RamMainColumn::AccessType);
    size_t ram_row = 0;
    for (size_t r = 0; r + 1 < run.height && ram_row == 0; ++r) {
      const HonestRun::Pair p = run.pair(r);
      // The pair needs the same address in both rows and access type 1, a read, in the second; a
      // write there could change the value without breaking the rule.
      if (p.main[pointer] == p.next_main[pointer] && p.next_main[access] == BFieldElement(1)) {
        ram_row = r;
      }
    }
    ASSERT_NE(ram_row, 0u);
    HonestRun::Pair p = run.pair(ram_row);
    const auto before = run.transition(p);
    p.next_main[air::main_column(air::RamMainColumn::RamValue)] += BFieldElement(1);
    run.fill_transition(p);
    const auto after = run.transition(p);
    EXPECT_EQ(nonzero(before, kRamTransition), std::set<size_t>{});
    EXPECT_EQ(changed(before, after), (std::set<size_t>{16, 327}));
  }
  // 0 is a word split into limbs, while 5 and 15 have columns of their own; 15 is also the last
  // element. Constants are added after the mixing step, so each one reaches a single element of
  // the next state.
  for (size_t i : {0u, 5u, 15u}) {  // a round's constant enters state element i of the next row
    HonestRun::Pair p = run.pair(hash_row);
    const auto before = run.transition(p);
    p.main[air::main_column(air::HashMainColumn::RoundConstant0) + i] += BFieldElement(1);
    run.fill_transition(p);
    const auto after = run.transition(p);
    EXPECT_EQ(nonzero(before, kHashTransition), std::set<size_t>{});
    // State element i has constraint 31 + i, so i = 15 gives 46, the end of the hash table's first
    // block of transition constraints.
    EXPECT_EQ(changed(before, after), std::set<size_t>{31 + i});
  }
}

// All blocks start from the same row 0 and change one cell in a copy. The derived columns are not
// refilled after the change, unlike in the transition tests, and keep the values of the honest
// row.
TEST(HonestTables, AChangedCellBreaksItsConstraint) {
  const HonestRun run(programs()[2]);
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(0, main, aux);
  {  // the first program row starts without hash padding
    std::vector<BFieldElement> changed = main;
    changed[air::main_column(air::ProgramMainColumn::IsHashPadding)] = BFieldElement(1);
    EXPECT_EQ(nonzero(run.initial(changed, aux), kProgramInitial), std::set<size_t>{2});
  }
  {  // the chunk-end inverse of row 0 no longer inverts 9 − ChunkPosition
    std::vector<BFieldElement> changed = main;
    // At chunk position 0 the inverse is 1/9, and 9 * (1/9 + 1) = 10 instead of 1. Two constraints
    // notice this.
    changed[air::main_column(air::ProgramMainColumn::ChunkEndDistanceInverse)] += BFieldElement(1);
    EXPECT_EQ(nonzero(HonestRun::consistency(changed), kProgramConsistency),
              (std::set<size_t>{0, 1}));
  }
  {  // the U32 lookup's first row, with one more in its multiplicity
    std::vector<BFieldElement> changed = main;
    changed[air::main_column(air::U32MainColumn::LookupMultiplicity)] += BFieldElement(1);
    EXPECT_EQ(nonzero(run.initial(changed, aux), kU32Initial), std::set<size_t>{80});
  }
  {  // a shift count of 33 has no inverse of ShiftCount − 33
    std::vector<BFieldElement> changed = main;
    changed[air::main_column(air::U32MainColumn::ShiftCount)] = BFieldElement(33);
    // Only membership is tested here: overwriting the shift count may upset other U32 constraints
    // as well, and this block makes no statement about them.
    EXPECT_TRUE(nonzero(HonestRun::consistency(changed), kU32Consistency).contains(63));
  }
}

// Each block changes one cell of row 0 and expects one constraint to break. That ties the numbers
// to meanings: 21 is the first Bezout coefficient, 50 the running product over addresses and 52
// the permutation product.
TEST(HonestTables, AChangedRamCellBreaksItsConstraint) {
  const HonestRun run(programs()[3]);
  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  run.rows(0, main, aux);
  {  // the first region carries the leading coefficient of a, which is 0
    std::vector<BFieldElement> changed = main;
    changed[air::main_column(air::RamMainColumn::BezoutPolynomial0Coefficient)] += BFieldElement(1);
    EXPECT_EQ(nonzero(run.initial(changed, aux), kRamInitial), std::set<size_t>{21});
  }
  {  // the running product of the first row holds the factor of the first address
    std::vector<XFieldElement> changed = aux;
    changed[air::aux_column(air::RamAuxColumn::RunningProductOfRamp)] += XFieldElement::one();
    EXPECT_EQ(nonzero(run.initial(main, changed), kRamInitial), std::set<size_t>{50});
  }
  {  // the permutation product of the first row includes that row's factor
    std::vector<XFieldElement> changed = aux;
    changed[air::aux_column(air::RamAuxColumn::RunningProductPermArg)] += XFieldElement::one();
    EXPECT_EQ(nonzero(run.initial(main, changed), kRamInitial), std::set<size_t>{52});
  }
}

}  // namespace
}  // namespace orvik_vm::table
