// The cascade table: one row per distinct 16-bit limb the hash table looks up, split into its
// two bytes with their S-box images and the limb's lookup count. It serves the hash table's
// 16-bit lookups and looks both bytes up in the lookup table. Works on borrowed views of its
// own columns; fill runs on the pool, pad and extend are sequential.
#pragma once

#include <cstddef>

#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::cascade {

using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

struct CascadeTable {
  // Writes one row per cascade entry of the trace, in order of first occurrence, from row 0.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet);

  // Sets IsPadding in every row from `table_length` on.
  static void pad(MainView main, std::size_t table_length);

  // Writes the hash-side server log derivative (weighted by the multiplicities) and the
  // lookup-side client log derivative (each byte once); padding rows repeat the last sums.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

}  // namespace orvik_vm::table::cascade
