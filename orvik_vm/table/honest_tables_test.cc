// The initial and consistency constraints on honest tables: each execution table that is
// filled, padded and extended from real runs, placed in master rows, must make the
// constraints that name its columns vanish (initial ones on row 0, consistency ones on every
// row), and a changed cell must make the constraint it breaks non-zero.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/program/program_table.h"
#include "orvik_vm/table/ram/ram_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/table/u32/u32_table.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table {
namespace {

namespace air = orvik_air::table;
namespace constraints = orvik_air::constraints;
using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// The constraints (by index within their kind) that name only a table's own columns and the
// derived columns computed from them.
const std::set<size_t> kProgramInitial = {0, 1, 2, 31, 32, 33};
const std::set<size_t> kProgramConsistency = {0, 1, 2, 3};
const std::set<size_t> kRamInitial = {21, 48, 49, 50, 51, 52, 53};
const std::set<size_t> kU32Initial = {80};
const std::set<size_t> kU32Consistency = {61, 62, 63, 64, 65, 66, 67, 68,
                                          69, 70, 71, 72, 73, 74, 75};

aet::AlgebraicExecutionTrace trace_of(const std::string& code) {
  auto run = vm::VM::trace_execution(orvik_isa::test_assembly::assemble(code), {}, {});
  if (!run) lumera::panic("the test program failed");
  return std::move(run->trace);
}

// The honest tables of one run, and master rows built from them.
struct HonestRun {
  explicit HonestRun(const std::string& code)
      : trace(trace_of(code)),
        height(std::bit_ceil(std::max({trace.padded_program_length(), trace.ram_trace.n_rows(),
                                        trace.u32_table_height()}) +
                             1)),
        challenges(test_tables::random_challenges(5)),
        program(height),
        ram(height),
        u32(height) {
    program::ProgramTable::fill(program.main.view(), trace);
    program::ProgramTable::pad(program.main.view(), trace.padded_program_length());
    program::ProgramTable::extend(std::as_const(program.main).view(), program.aux.view(),
                                  challenges);
    (void)ram::RamTable::fill(ram.main.view(), trace);
    ram::RamTable::pad(ram.main.view(), trace.ram_trace.n_rows());
    ram::RamTable::extend(std::as_const(ram.main).view(), ram.aux.view(), challenges);
    u32::U32Table::fill(u32.main.view(), trace);
    u32::U32Table::pad(u32.main.view(), trace.u32_table_height());
    u32::U32Table::extend(std::as_const(u32.main).view(), u32.aux.view(), challenges);
  }

  // Master row r: the tables' cells at their master columns, zero elsewhere, and the derived
  // columns of the initial and consistency sections filled.
  void rows(size_t r, std::vector<BFieldElement>& main, std::vector<XFieldElement>& aux) const {
    main.assign(air::kNumMainColumns, BFieldElement());
    aux.assign(air::kNumAuxColumns, XFieldElement());
    for (size_t c = 0; c < program.main.n_columns(); ++c) main[c] = program.main(r, c);
    for (size_t c = 0; c < program.aux.n_columns(); ++c) aux[c] = program.aux(r, c);
    const size_t ram_main = air::main_columns_of(air::TableId::Ram).begin;
    const size_t ram_aux = air::aux_columns_of(air::TableId::Ram).begin;
    for (size_t c = 0; c < ram.main.n_columns(); ++c) main[ram_main + c] = ram.main(r, c);
    for (size_t c = 0; c < ram.aux.n_columns(); ++c) aux[ram_aux + c] = ram.aux(r, c);
    const size_t u32_main = air::main_columns_of(air::TableId::U32).begin;
    const size_t u32_aux = air::aux_columns_of(air::TableId::U32).begin;
    for (size_t c = 0; c < u32.main.n_columns(); ++c) main[u32_main + c] = u32.main(r, c);
    for (size_t c = 0; c < u32.aux.n_columns(); ++c) aux[u32_aux + c] = u32.aux(r, c);
    const constraints::MutableRowView<BFieldElement> row(main.data(), main.size(), 1);
    constraints::fill_initial_degree_lowering(row);
    constraints::fill_consistency_degree_lowering(row);
  }

  std::vector<XFieldElement> initial(const std::vector<BFieldElement>& main,
                                     const std::vector<XFieldElement>& aux) const {
    return constraints::evaluate_initial_constraints(
        constraints::MainRow<BFieldElement>(main.data(), main.size(), 1),
        constraints::AuxRow(aux.data(), aux.size(), 1), challenges.values());
  }
  static std::vector<XFieldElement> consistency(const std::vector<BFieldElement>& main) {
    return constraints::evaluate_consistency_constraints(
        constraints::MainRow<BFieldElement>(main.data(), main.size(), 1));
  }

  aet::AlgebraicExecutionTrace trace;
  size_t height;
  challenges::Challenges challenges;
  test_tables::TableMatrices<air::ProgramMainColumn, air::ProgramAuxColumn> program;
  test_tables::TableMatrices<air::RamMainColumn, air::RamAuxColumn> ram;
  test_tables::TableMatrices<air::U32MainColumn, air::U32AuxColumn> u32;
};

std::set<size_t> nonzero(const std::vector<XFieldElement>& values, const std::set<size_t>& of) {
  std::set<size_t> out;
  for (size_t i : of) {
    if (!values[i].is_zero()) out.insert(i);
  }
  return out;
}

std::vector<std::string> programs() {
  std::string u32_ops;
  for (const auto& [x, y] : {std::pair{7u, 3u}, {0u, 0u}, {4294967295u, 1u}, {0u, 12u}}) {
    u32_ops += fmt::format("push {0} push {1} lt pop 1 push {0} push {1} and pop 1 ", x, y);
    u32_ops += fmt::format("push {0} push {1} xor pop 1 push {1} pop_count pop 1 ", x, y);
    u32_ops += fmt::format("push {0} push {1} split pop 2 ", x, y);
  }
  u32_ops += "push 5 log_2_floor pop 1 push 3 push 0 pow pop 1 push 2 push 10 pow pop 1 ";
  u32_ops += "push 9 push 100 div_mod pop 2 halt";
  const std::string ram_ops =
      "push 5 push 6 push 100 write_mem 2 pop 1 push 101 read_mem 2 pop 3 "
      "push 7 push 0 write_mem 1 pop 1 push 0 read_mem 1 pop 2 push 100 read_mem 1 pop 2 halt";
  return {"halt", "push 1 push 2 push 3 push 4 nop pop 4 halt", u32_ops, ram_ops};
}

TEST(HonestTables, InitialConstraintsVanishOnTheFirstRow) {
  for (const std::string& code : programs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code);
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    run.rows(0, main, aux);
    const auto values = run.initial(main, aux);
    EXPECT_EQ(nonzero(values, kProgramInitial), std::set<size_t>{});
    EXPECT_EQ(nonzero(values, kRamInitial), std::set<size_t>{});
    EXPECT_EQ(nonzero(values, kU32Initial), std::set<size_t>{});
  }
}

TEST(HonestTables, ConsistencyConstraintsVanishOnEveryRow) {
  for (const std::string& code : programs()) {
    SCOPED_TRACE(code);
    const HonestRun run(code);
    std::vector<BFieldElement> main;
    std::vector<XFieldElement> aux;
    for (size_t r = 0; r < run.height; ++r) {
      SCOPED_TRACE(r);
      run.rows(r, main, aux);
      const auto values = HonestRun::consistency(main);
      EXPECT_EQ(nonzero(values, kProgramConsistency), std::set<size_t>{});
      EXPECT_EQ(nonzero(values, kU32Consistency), std::set<size_t>{});
    }
  }
}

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
    EXPECT_TRUE(nonzero(HonestRun::consistency(changed), kU32Consistency).contains(63));
  }
}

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
