// The lookup table: the Tip5 8-bit S-box, one row per byte with its image and the number of
// cascade rows that look it up. It serves the cascade table's byte lookups, and its public
// evaluation of the images depends on the S-box alone. Works on borrowed views of its own
// columns; extend builds its two columns as two tasks on the pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::lookup {

using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

inline constexpr std::size_t LOOKUP_TABLE_LEN = 256;

struct LookupTable {
  // Writes rows 0..255: the byte, its image and the trace's multiplicity of the byte. Panics
  // "assertion failed: main_table.nrows() >= LOOKUP_TABLE_LEN" on a shorter view.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet);

  // Sets IsPadding in every row from `table_length` on.
  static void pad(MainView main, std::size_t table_length);

  // Writes the cascade server log derivative and the public running evaluation.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// Sets column `flag_column` of `main` to 1 in every row from `table_length` on: the pad of
// the lookup and cascade tables. REQUIRES: table_length <= main.n_rows().
void pad_is_padding(MainView main, std::size_t flag_column, std::size_t table_length);

// The aux column builders: each writes its column into `out`, one element per row of `main`
// (Panic when the heights differ).

// Per row, the sum over the rows before the first padding row, up to this one, of
// LookupMultiplicity / (ByteLookupIndeterminate - weighted InputByte and OutputByte); rows
// from the first padding row on hold the last sum.
void auxiliary_column_cascade_running_sum_log_derivative(ConstMainView main,
                                                         const challenges::Challenges& challenges,
                                                         std::span<XFieldElement> out);

// Per row, the evaluation (from 1, in LookupTablePublicIndeterminate) of the OutputBytes of
// the rows before the first padding row, up to this one; later rows hold the last value.
void auxiliary_column_public_running_evaluation(ConstMainView main,
                                                const challenges::Challenges& challenges,
                                                std::span<XFieldElement> out);

}  // namespace orvik_vm::table::lookup
