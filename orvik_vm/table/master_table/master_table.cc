/*
 * Builds the main table from an execution trace, pads it, and derives the aux table from it once
 * the challenges are known. The calls must come in that order: from_trace records the unpadded
 * heights that pad starts from, and extend reads the padded rows. Each step splits the matrix into
 * nine column views and hands view t to the routine of table t. Pad and extend run these routines
 * in parallel and fill the degree-lowering columns afterwards, since those are computed from the
 * tables' finished columns.
 */
#include "orvik_vm/table/master_table/master_table.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/degree_lowering.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/jump_stack/jump_stack_table.h"
#include "orvik_vm/table/lookup/lookup_table.h"
#include "orvik_vm/table/master_table/trace_randomizer.h"
#include "orvik_vm/table/op_stack/op_stack_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/program/program_table.h"
#include "orvik_vm/table/ram/ram_table.h"
#include "orvik_vm/table/u32/u32_table.h"

namespace orvik_vm::table::master_table {
namespace {

// T is the element type of the views and is const for a read-only split; M is deduced, so one body
// serves both const and mutable matrices. The views borrow the matrix's storage and must not
// outlive it.
template <typename T, typename M>
std::array<matrix_helper::MatrixView<T>, orvik_air::table::kNumTables> nine_views(
    M& matrix, std::size_t n_columns, std::span<const std::size_t> boundaries) {
  // Boundaries are column indices, so a matrix of another width would be cut in the wrong places.
  // Column-major order makes each table one contiguous block.
  LUMERA_CHECK(
      matrix.n_columns() == n_columns && matrix.order() == matrix_helper::Order::kColumnMajor,
      "master table: the matrix has the wrong shape");
  const std::vector<matrix_helper::MatrixView<T>> views =
      matrix_helper::horizontal_multi_slice_mut(matrix.view(), boundaries);
  LUMERA_CHECK(views.size() == orvik_air::table::kNumTables,
               "master table: the split must give nine table views");
  std::array<matrix_helper::MatrixView<T>, orvik_air::table::kNumTables> out;
  std::copy(views.begin(), views.end(), out.begin());
  return out;
}

// The tables in master-table order.
enum Table : std::size_t {
  // These values index the view arrays, so they must follow the order of the column boundaries.
  // The heights, pads and extends arrays below list the tables in this same order.
  kProgram,
  kProcessor,
  kOpStack,
  kRam,
  kJumpStack,
  kHash,
  kCascade,
  kLookup,
  kU32,
};

}  // namespace

MasterMainTable MasterMainTable::from_trace(const aet::AlgebraicExecutionTrace& trace,
                                            const ProofDomains& domains,
                                            std::size_t randomizer_count,
                                            const RandomizerSeed& randomizer_seed) {
  const std::size_t n = domains.trace.length;
  // Checked before the matrix is allocated, so an oversized trace costs no memory and no fill
  // writes past the last row.
  LUMERA_CHECK(trace.height() <= n, "master table: the trace does not fit the trace domain");
  MasterMainTable table;
  // Starting from zero matters because some cells are never written, such as the last row of the
  // transition degree-lowering columns.
  table.matrix = matrix_helper::Matrix<BFieldElement>::par_zeros(
      n, kNumColumns, matrix_helper::Order::kColumnMajor);
  table.randomizer_count = randomizer_count;
  table.program_height = trace.padded_program_length();
  table.processor_height = trace.processor_trace.n_rows();
  table.op_stack_height = trace.op_stack_underflow_trace.n_rows();
  table.ram_height = trace.ram_trace.n_rows();
  // The hash table stacks three traces, so its height is their sum: 10, 20 and 6 rows would give
  // 36.
  table.hash_height =
      trace.program_hash_trace.n_rows() + trace.hash_trace.n_rows() + trace.sponge_trace.n_rows();
  table.cascade_height = trace.cascade_multiplicities.size();
  table.u32_height = trace.u32_table_height();
  table.domains = domains;
  table.randomizer_seed = randomizer_seed;

  const std::array<MainView, orvik_air::table::kNumTables> views = table.table_views();
  // The three fills below each return their clock-jump differences. They must finish before the
  // processor fill, which consumes the collected set.
  ClkJumpDiffs diffs;
  diffs.op_stack = op_stack::OpStackTable::fill(views[kOpStack], trace);
  diffs.ram = ram::RamTable::fill(views[kRam], trace);
  diffs.jump_stack = jump_stack::JumpStackTable::fill(views[kJumpStack], trace);
  processor::ProcessorTable::fill(views[kProcessor], trace, std::move(diffs));
  program::ProgramTable::fill(views[kProgram], trace);
  hash::HashTable::fill(views[kHash], trace);
  cascade::CascadeTable::fill(views[kCascade], trace);
  lookup::LookupTable::fill(views[kLookup], trace);
  u32::U32Table::fill(views[kU32], trace);
  return table;
}

void MasterMainTable::pad() {
  const std::array<MainView, orvik_air::table::kNumTables> views = table_views();
  // Entry t belongs to view t and pad t. All heights have the same type, so the compiler would not
  // notice a swapped pair. The fifth entry is the jump stack's, which shares the processor's
  // height.
  const std::array<std::size_t, orvik_air::table::kNumTables> heights = {
      program_height, processor_height, op_stack_height,          ram_height, processor_height,
      hash_height,    cascade_height,   lookup::LOOKUP_TABLE_LEN, u32_height,
  };
  using Pad = void (*)(MainView, std::size_t);
  constexpr std::array<Pad, orvik_air::table::kNumTables> pads = {
      &program::ProgramTable::pad, &processor::ProcessorTable::pad,  &op_stack::OpStackTable::pad,
      &ram::RamTable::pad,         &jump_stack::JumpStackTable::pad, &hash::HashTable::pad,
      &cascade::CascadeTable::pad, &lookup::LookupTable::pad,        &u32::U32Table::pad,
  };
  // The tasks need no locking because each one writes only to its own table's columns.
  lumera::parallel_for(0, pads.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) pads[t](views[t], heights[t]);
  });
  // Has to wait for all nine pads, since the derived columns are computed from padded rows across
  // the whole matrix.
  orvik_air::constraints::DegreeLoweringTable::fill_derived_main_columns(
      matrix.storage(), matrix.n_rows(), matrix.n_columns());
}

MasterAuxTable MasterMainTable::extend(const challenges::Challenges& challenges) const {
  namespace layout = orvik_air::table;
  const std::size_t n = matrix.n_rows();
  MasterAuxTable aux;
  aux.matrix = matrix_helper::par_zeros(n, MasterAuxTable::kNumColumns, true);
  aux.randomizer_count = randomizer_count;
  aux.domains = domains;
  // The generator index kNumColumns is one past the last main column, 378. The call fills the
  // random column in place and returns a new seed, which the aux table keeps instead of the main
  // table's.
  aux.randomizer_seed = fill_random_aux_column(
      randomizer_seed, kNumColumns, aux.matrix.view().contiguous_column(layout::kRandomizerColumn));

  // This method is const, so the read-only overload is chosen and the extends cannot alter the
  // main table.
  const std::array<ConstMainView, layout::kNumTables> main_views = table_views();
  const std::array<AuxView, layout::kNumTables> aux_views = aux.table_views();
  using Extend = void (*)(ConstMainView, AuxView, const challenges::Challenges&);
  constexpr std::array<Extend, layout::kNumTables> extends = {
      &program::ProgramTable::extend,
      &processor::ProcessorTable::extend,
      &op_stack::OpStackTable::extend,
      &ram::RamTable::extend,
      &jump_stack::JumpStackTable::extend,
      &hash::HashTable::extend,
      &cascade::CascadeTable::extend,
      &lookup::LookupTable::extend,
      &u32::U32Table::extend,
  };
  // Tasks may share the main table because they only read it; the aux views they write to are
  // disjoint.
  lumera::parallel_for(0, extends.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      extends[t](main_views[t], aux_views[t], challenges);
    }
  });
  // Runs last because it reads the argument columns just written, along with the main table and
  // the challenges.
  orvik_air::constraints::DegreeLoweringTable::fill_derived_aux_columns(
      matrix.storage(), n, matrix.n_columns(), aux.matrix.storage(), aux.matrix.n_rows(),
      aux.matrix.n_columns(), challenges.values());
  return aux;
}

std::array<MainView, orvik_air::table::kNumTables> MasterMainTable::table_views() {
  return nine_views<BFieldElement>(matrix, kNumColumns, orvik_air::table::kMainBoundaries);
}

std::array<ConstMainView, orvik_air::table::kNumTables> MasterMainTable::table_views() const {
  return nine_views<const BFieldElement>(matrix, kNumColumns, orvik_air::table::kMainBoundaries);
}

std::array<AuxView, orvik_air::table::kNumTables> MasterAuxTable::table_views() {
  return nine_views<XFieldElement>(matrix, kNumColumns, orvik_air::table::kAuxBoundaries);
}

}  // namespace orvik_vm::table::master_table
