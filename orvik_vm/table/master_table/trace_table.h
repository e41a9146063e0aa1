// What the nine execution tables share: the views of the master tables they work on, the
// clock-jump differences handed from the op-stack, RAM and jump-stack fills to the processor
// fill, the `TraceTable` shape of their pad and extend routines, and the aux column builders
// that write their columns in place. A table routine works on borrowed views of its own
// columns only, so the nine run in parallel on disjoint views.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_air/table/table_column.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

namespace orvik_vm::table::master_table {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;

// A table's main columns (all rows of the master main table), writable or read-only, and its
// aux columns.
using MainView = matrix_helper::MatrixView<BFieldElement>;
using ConstMainView = matrix_helper::MatrixView<const BFieldElement>;
using AuxView = matrix_helper::MatrixView<XFieldElement>;
// One main row, as a strided view of a column-major view.
using ConstMainRow = matrix_helper::StridedSpan<const BFieldElement>;

// The clock-jump differences of the op-stack, RAM and jump-stack tables: for each row after
// the first of the same stack position or RAM address, its clock minus the previous row's.
struct ClkJumpDiffs {
  std::vector<BFieldElement> op_stack;
  std::vector<BFieldElement> ram;
  std::vector<BFieldElement> jump_stack;
};

// pad(main, unpadded_height) writes the rows from the unpadded height to the last row;
// extend(main, aux, challenges) writes every row of the aux columns from the padded main
// columns. (`fill` differs from table to table in what it takes and returns.)
template <typename Table>
concept TraceTable = requires(MainView main, ConstMainView const_main, AuxView aux,
                              const challenges::Challenges& challenges, std::size_t height) {
  { Table::pad(main, height) } -> std::same_as<void>;
  { Table::extend(const_main, aux, challenges) } -> std::same_as<void>;
};

[[noreturn]] inline void view_width_panic(orvik_air::table::TableId table, std::string_view kind,
                                          std::size_t width) {
  lumera::panic(fmt::format("{}: the {} view must have {} column{}",
                            orvik_air::table::table_name(table), kind, width,
                            width == 1 ? "" : "s"));
}

// The check of a table's `fill` and `pad`: panics "<table name>: the main view must have <w>
// columns" unless `main` has the table's main width.
inline void check_main_view(orvik_air::table::TableId table, ConstMainView main) {
  const std::size_t width = orvik_air::table::kMainWidths[static_cast<std::size_t>(table)];
  if (main.n_columns() != width) [[unlikely]] {
    view_width_panic(table, "main", width);
  }
}

// The check of a table's `extend`: the main view's check, then panics "<table name>: the aux
// view must have <w> columns" unless `aux` has the table's aux width, and "<table name>: the
// main and aux views differ in height" unless both have the same rows.
inline void check_views(orvik_air::table::TableId table, ConstMainView main, AuxView aux) {
  check_main_view(table, main);
  const std::size_t width = orvik_air::table::kAuxWidths[static_cast<std::size_t>(table)];
  if (aux.n_columns() != width) [[unlikely]] {
    view_width_panic(table, "aux", width);
  }
  if (main.n_rows() != aux.n_rows()) [[unlikely]] {
    lumera::panic(fmt::format("{}: the main and aux views differ in height",
                              orvik_air::table::table_name(table)));
  }
}

// Panics unless `out` holds one aux element per row of `main`: the check of an aux column
// builder, which writes its column in place.
inline void check_aux_column(ConstMainView main, std::span<const XFieldElement> out) {
  LUMERA_CHECK(out.size() == main.n_rows(), "aux column: main and aux columns differ in height");
}

// An aux column of a table (its index in the table's aux view) and the builder that writes it.
struct AuxColumnBuilder {
  std::size_t column;
  void (*build)(ConstMainView main, const challenges::Challenges& challenges,
                std::span<XFieldElement> out);
};

// Runs the builders as parallel tasks on the pool, each writing its column of `aux` in place.
// REQUIRES: the builders' columns are distinct columns of `aux`, of main's height.
inline void extend_columns(ConstMainView main, AuxView aux,
                           const challenges::Challenges& challenges,
                           std::initializer_list<AuxColumnBuilder> builders) {
  lumera::parallel_for(0, builders.size(), 1, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) {
      const AuxColumnBuilder& builder = builders.begin()[i];
      builder.build(main, challenges, aux.contiguous_column(builder.column));
    }
  });
}

// Writes `row` into rows [begin, end) of `main`, in parallel over row ranges: how the tables
// write their padding rows. REQUIRES: a column-major view; row.size() == main.n_columns(),
// begin <= end <= main.n_rows() (Panic otherwise).
inline void fill_rows(MainView main, std::size_t begin, std::size_t end,
                      std::span<const BFieldElement> row) {
  LUMERA_CHECK(row.size() == main.n_columns() && begin <= end && end <= main.n_rows(),
               "padding rows outside the table");
  constexpr std::size_t kRowsPerTask = std::size_t{1} << 12;
  lumera::parallel_for(begin, end, kRowsPerTask, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::span<BFieldElement> column = main.contiguous_column(c);
      std::fill(column.begin() + static_cast<std::ptrdiff_t>(lo),
                column.begin() + static_cast<std::ptrdiff_t>(hi), row[c]);
    }
  });
}

}  // namespace orvik_vm::table::master_table
