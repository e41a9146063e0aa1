/*
 * Checks the master tables from creation through padding to extension, mostly on traces of real
 * programs. A fixture runs one program through all the steps and exposes single rows in the form
 * the constraint evaluators take. The tests then require that the views line up with the column
 * layout, that all constraints vanish, and that the result depends on the seed but not on the
 * thread count. They also cover the cells that stay zero and the panics on a wrong matrix shape or
 * a trace that is too tall.
 */
#include "orvik_vm/table/master_table/master_table.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/evaluators.h"
#include "orvik_vm/table/master_table/table_commitment.h"
#include "orvik_vm/table/testing/honest_runs.h"

namespace orvik_vm::table::master_table {
namespace {

namespace layout = orvik_air::table;
namespace constraints = orvik_air::constraints;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(MasterTable, TableViewsAreTheNineTablesColumns) {
  const std::size_t n = 4;
  MasterMainTable main;
  main.matrix = matrix_helper::Matrix<BFieldElement>::par_zeros(n, MasterMainTable::kNumColumns,
                                                                matrix_helper::Order::kColumnMajor);
  MasterAuxTable aux;
  aux.matrix = matrix_helper::par_zeros(n, MasterAuxTable::kNumColumns, true);
  const auto main_views = main.table_views();
  const auto aux_views = aux.table_views();
  for (std::size_t t = 0; t < layout::kNumTables; ++t) {
    SCOPED_TRACE(layout::kTableNames[t]);
    EXPECT_EQ(main_views[t].n_columns(), layout::kMainWidths[t]);
    EXPECT_EQ(aux_views[t].n_columns(), layout::kAuxWidths[t]);
    // In column-major storage column c starts at element c * n, so with four rows a table whose
    // boundary is column 10 would start at element 40. Comparing addresses proves the views borrow
    // the matrix instead of copying it.
    EXPECT_EQ(main_views[t].data(), main.matrix.storage().data() + layout::kMainBoundaries[t] * n);
    EXPECT_EQ(aux_views[t].data(), aux.matrix.storage().data() + layout::kAuxBoundaries[t] * n);
  }
  // A fresh table is zero everywhere, the last row of the degree-lowering columns included.
  for (const BFieldElement& x : main.matrix.storage()) ASSERT_TRUE(x.is_zero());
  for (const XFieldElement& x : aux.matrix.storage()) ASSERT_TRUE(x.is_zero());
  EXPECT_FALSE(main.extended_matrix.has_value());

  // One column short of the required 379, with the right storage order, so only the width can
  // trigger the panic.
  MasterMainTable narrow;
  narrow.matrix =
      matrix_helper::Matrix<BFieldElement>::par_zeros(n, 378, matrix_helper::Order::kColumnMajor);
  EXPECT_THAT([&] { (void)narrow.table_views(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("the matrix has the wrong shape")));
}

// Byte i is first + 3 * i modulo 256. From 200 the bytes run 200, 203, 206 and wrap at i = 19,
// where 257 becomes 1. Seeds with different first values differ in every byte.
RandomizerSeed seed_of(uint8_t first) {
  RandomizerSeed seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(first + 3 * i);
  return seed;
}

// The master tables of one run at the prover's padded height: created, padded, extended.
struct MasterRun {
  // The trace height is rounded up to a power of two for the domain, so 300 rows would become 512.
  // The value 98 is the randomizer count that a later test expects to find in both tables.
  explicit MasterRun(const std::string& code, const RandomizerSeed& seed = seed_of(200))
      : run(test_runs::trace_of(code)),
        challenges(
            test_runs::challenges_for(run.trace, test_runs::input_of(code), run.public_output)),
        main(MasterMainTable::from_trace(
            run.trace, test_runs::domains_for_height(std::bit_ceil(run.trace.height())), 98,
            seed)) {
    // Padding must come first: extend reads the padding rows and the derived main columns.
    main.pad();
    aux = main.extend(challenges);
  }

  [[nodiscard]] std::size_t n() const { return main.matrix.n_rows(); }
  // A row is a strided view: it starts at element r and steps n elements per column. With n = 256,
  // row 3 finds column 2 at element 2 * 256 + 3 = 515. The view borrows from this object, which
  // must outlive it.
  [[nodiscard]] constraints::MainRow<BFieldElement> main_row(std::size_t r) const {
    return {main.matrix.storage().data() + r, MasterMainTable::kNumColumns, n()};
  }
  [[nodiscard]] constraints::AuxRow aux_row(std::size_t r) const {
    return {aux.matrix.storage().data() + r, MasterAuxTable::kNumColumns, n()};
  }

  // Declaration order matters: members are initialised in this order, and both the challenges and
  // the main table are built from run.
  vm::TracedRun run;
  challenges::Challenges challenges;
  MasterMainTable main;
  MasterAuxTable aux;
};

// The constraints of one kind that do not vanish, as "kind index (row r)", at most a few.
void collect_nonzero(const char* kind, std::size_t row, const std::vector<XFieldElement>& values,
                     std::vector<std::string>& out) {
  // The limit counts everything already in the list, and callers pass the same list for all kinds.
  // After eight entries further failures are dropped, which keeps the message short.
  for (std::size_t i = 0; i < values.size() && out.size() < 8; ++i) {
    if (!values[i].is_zero()) out.push_back(fmt::format("{} {} (row {})", kind, i, row));
  }
}

std::vector<std::string> honest_programs() {
#if defined(VELTOR_SANITIZER_BUILD)
  // Sanitizer builds run much slower, so they check two programs instead of the full set.
  return {"halt", test_runs::programs()[3]};
#else
  return test_runs::programs();
#endif
}

// Initial constraints on row 0, consistency constraints on every row, transition constraints
// on every pair of neighbouring rows, terminal constraints on the last row: all vanish on the
// tables that creation, pad and extend make of real runs.
TEST(MasterTables, EveryConstraintVanishesOnTheHonestTablesOfRealRuns) {
  for (const std::string& code : honest_programs()) {
    SCOPED_TRACE(code);
    const MasterRun t(code);
    const auto& ch = t.challenges.values();
    const std::size_t n = t.n();
    // Shared by all four kinds of constraint, so one comparison at the end reports the first
    // failures with their kind, index and row.
    std::vector<std::string> nonzero;
    collect_nonzero("initial", 0,
                    constraints::evaluate_initial_constraints(t.main_row(0), t.aux_row(0), ch),
                    nonzero);
    for (std::size_t r = 0; r < n; ++r) {
      collect_nonzero("consistency", r,
                      constraints::evaluate_consistency_constraints(t.main_row(r)), nonzero);
    }
    // The last row has no successor, so n rows give n - 1 pairs.
    for (std::size_t r = 0; r + 1 < n; ++r) {
      collect_nonzero("transition", r,
                      constraints::evaluate_transition_constraints(
                          t.main_row(r), t.aux_row(r), t.main_row(r + 1), t.aux_row(r + 1), ch),
                      nonzero);
    }
    collect_nonzero(
        "terminal", n - 1,
        constraints::evaluate_terminal_constraints(t.main_row(n - 1), t.aux_row(n - 1), ch),
        nonzero);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // entries.
    EXPECT_EQ(nonzero, std::vector<std::string>{});
  }
}

TEST(MasterTables, WhatExtendCopiesAndTheCellsNoFillWrites) {
  const MasterRun t(test_runs::programs()[3]);  // RAM accesses
  const std::size_t n = t.n();
  // Extend has to carry the count and the domains over to the aux table, while the cached
  // extension starts out absent.
  EXPECT_EQ(t.main.randomizer_count, 98u);
  EXPECT_EQ(t.aux.randomizer_count, 98u);
  EXPECT_EQ(t.aux.domains, t.main.domains);
  EXPECT_FALSE(t.aux.extended_matrix.has_value());
  // The last row of the transition sections stays zero.
  for (std::size_t c = layout::kMainTransitionDegreeLowering.columns.begin;
       c < MasterMainTable::kNumColumns; ++c) {
    ASSERT_TRUE(t.main.matrix(n - 1, c).is_zero()) << c;
  }
  // Columns 49 to 86 are the aux table's degree-lowering columns; column 87, the random one, is
  // left out because its last row is filled.
  for (std::size_t c = 49; c < 87; ++c) ASSERT_TRUE(t.aux.matrix(n - 1, c).is_zero()) << c;
  // The last row of the tables' argument columns is written by their extends.
  EXPECT_FALSE(t.aux.matrix(n - 1, layout::aux_column(layout::ProcessorAuxColumn::RamTablePermArg))
                   .is_zero());
}

TEST(MasterTables, SameSeedSameTablesOnAnyPoolAnotherSeedOtherRandomness) {
  const std::string code = "push 1 push 2 add pop 1 halt";
  // The whole run is built inside the callback, so filling, padding and extending all use the
  // requested number of threads. The optional lets the object be created there and moved out
  // afterwards, since MasterRun has no default constructor.
  auto make = [&](std::size_t threads, const RandomizerSeed& seed) {
    std::optional<MasterRun> t;
    lumera::with_pool_threads(threads, [&] { t.emplace(code, seed); });
    return std::move(*t);
  };
  const MasterRun one = make(1, seed_of(200));
  const MasterRun eight = make(8, seed_of(200));
  // Exact equality over the full storage, random column included, shows that task scheduling does
  // not influence any cell.
  EXPECT_TRUE(std::ranges::equal(one.main.matrix.storage(), eight.main.matrix.storage()));
  EXPECT_TRUE(std::ranges::equal(one.aux.matrix.storage(), eight.aux.matrix.storage()));
  EXPECT_EQ(one.aux.randomizer_seed, eight.aux.randomizer_seed);
  // The aux table must not reuse the main table's seed.
  EXPECT_NE(one.aux.randomizer_seed, one.main.randomizer_seed);

  // Another seed: the same argument columns, another random column and aux seed.
  const MasterRun other = make(8, seed_of(201));
  const std::size_t n = one.n();
  // Columns 0 to 86 come from the trace and the challenges, which the seed does not touch. Only
  // column 87 is random, and it must differ in every row.
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < layout::kRandomizerColumn; ++c) {
      ASSERT_EQ(one.aux.matrix(r, c), other.aux.matrix(r, c)) << r << ", " << c;
    }
    ASSERT_NE(one.aux.matrix(r, layout::kRandomizerColumn),
              other.aux.matrix(r, layout::kRandomizerColumn))
        << r;
  }
  EXPECT_NE(one.aux.randomizer_seed, other.aux.randomizer_seed);
  // Column 0 holds the same values in both tables, yet its trace randomizer has to differ, because
  // that is drawn from the aux seed and not from the column's contents.
  for (const std::size_t c : {std::size_t{0}, layout::kRandomizerColumn}) {
    EXPECT_FALSE(std::ranges::equal(trace_randomizer_for_column(one.aux, c).coefficients(),
                                    trace_randomizer_for_column(other.aux, c).coefficients()))
        << c;
  }
}

// A 128-row domain is too short even for a program that only halts, because the lookup table alone
// takes 256 rows.
TEST(MasterTables, RefusesATraceTallerThanTheTraceDomain) {
  const vm::TracedRun run = test_runs::trace_of("halt");
  EXPECT_THAT(
      [&] {
        (void)MasterMainTable::from_trace(run.trace, test_runs::domains_for_height(128), 98,
                                          seed_of(0));
      },
      ThrowsMessage<lumera::Panic>(HasSubstr("the trace does not fit the trace domain")));
}

}  // namespace
}  // namespace orvik_vm::table::master_table
