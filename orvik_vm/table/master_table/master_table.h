// The two master tables the prover commits to: MasterMainTable (n rows x 379 BFieldElement
// columns: the nine execution tables side by side, then the degree-lowering columns) and
// MasterAuxTable (n rows x 88 XFieldElement columns: the tables' argument columns, the
// degree-lowering columns and the random column), both stored column by column. Each record
// owns its matrices; table routines borrow disjoint column views of them. One thread owns a
// table; the views it hands out may be written in parallel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/arithmetic_domain/proof_domains.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::master_table {

using arithmetic_domain::ArithmeticDomain;
using arithmetic_domain::ProofDomains;

using RandomizerSeed = std::array<uint8_t, 32>;

struct MasterAuxTable;

struct MasterMainTable {
  static constexpr std::size_t kNumColumns = orvik_air::table::kNumMainColumns;  // 379

  matrix_helper::Matrix<BFieldElement> matrix;  // n x 379, column-major
  std::size_t randomizer_count = 0;
  // The heights of the tables before padding (the jump-stack table has the processor's, the
  // lookup table always 256).
  std::size_t program_height = 0;
  std::size_t processor_height = 0;
  std::size_t op_stack_height = 0;
  std::size_t ram_height = 0;
  std::size_t hash_height = 0;
  std::size_t cascade_height = 0;
  std::size_t u32_height = 0;
  ProofDomains domains;
  RandomizerSeed randomizer_seed{};
  // The cached low-degree extension, row-major; absent unless cached.
  std::optional<matrix_helper::Matrix<BFieldElement>> extended_matrix;

  // A zero table of domains.trace.length rows with the nine tables filled from the trace, in
  // the order op stack, RAM, jump stack (their clock-jump differences go to the processor),
  // processor, program, hash, cascade, lookup, U32, and the tables' unpadded heights. Throws
  // Panic when the trace's tallest table does not fit the trace domain.
  [[nodiscard]] static MasterMainTable from_trace(const aet::AlgebraicExecutionTrace& trace,
                                                  const ProofDomains& domains,
                                                  std::size_t randomizer_count,
                                                  const RandomizerSeed& randomizer_seed);

  // Pads the nine tables from their unpadded heights on, in parallel (the jump-stack table from
  // the processor's height, the lookup table from 256), then fills the degree-lowering columns
  // 149..378 from the padded rows. Once per table.
  void pad();

  // The aux table of the padded table: the random column 87 and the aux table's own seed, both
  // drawn from the generator of column index 379 before anything else; the nine tables'
  // argument columns, extended in parallel; then the degree-lowering columns 49..86 (the last
  // row stays zero). Reads this table only.
  [[nodiscard]] MasterAuxTable extend(const challenges::Challenges& challenges) const;

  // The nine tables' main views in table order, each over all rows; the degree-lowering
  // columns are in none.
  [[nodiscard]] std::array<MainView, orvik_air::table::kNumTables> table_views();
  [[nodiscard]] std::array<ConstMainView, orvik_air::table::kNumTables> table_views() const;
};

struct MasterAuxTable {
  static constexpr std::size_t kNumColumns = orvik_air::table::kNumAuxColumns;  // 88

  matrix_helper::Matrix<XFieldElement> matrix;  // n x 88, column-major
  std::size_t randomizer_count = 0;
  ProofDomains domains;
  RandomizerSeed randomizer_seed{};
  std::optional<matrix_helper::Matrix<XFieldElement>> extended_matrix;

  // The nine tables' aux views in table order; the degree-lowering and random columns are in
  // none.
  [[nodiscard]] std::array<AuxView, orvik_air::table::kNumTables> table_views();
};

}  // namespace orvik_vm::table::master_table
