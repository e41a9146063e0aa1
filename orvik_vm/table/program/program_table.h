// The program table: every word of the executed program once, with its address, then the
// hash-input padding words and the table's padding rows. It serves the processor's
// instruction lookup and sends the program, in chunks of 10 words, to the hash table.
// Works on borrowed views of its own columns; each call is sequential and shares nothing.
#pragma once

#include <cstddef>

#include "lumera/math/x_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::program {

using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainRow;
using master_table::ConstMainView;
using master_table::MainView;

struct ProgramTable {
  // Writes rows 0 .. L-1 of the program's main columns but IsPadding (which stays 0), L being
  // the padded program length (words + 1, rounded up to a multiple of 10): address, word (1 at
  // the program length, 0 beyond), instruction multiplicity, chunk position, the inverse of
  // (9 - chunk position) or 0, hash-padding flag. Panics "assertion failed: index < dim" when
  // `main` has fewer than L rows.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet);

  // Writes the rows from `table_length` on: addresses and chunk positions keep counting,
  // both padding flags are 1, word and multiplicity 0.
  static void pad(MainView main, std::size_t table_length);

  // Writes the three aux columns: the instruction lookup's server log derivative (each row
  // holding the sum before its own term), the per-chunk evaluation of the words, and the
  // evaluation over the completed chunks.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

// The send-chunk evaluation after `row`: previous * SendChunkIndeterminate + the row's
// prepared chunk when the row is no padding row and ends a chunk (chunk position 9), else
// previous. Panics when the row has fewer than the table's 7 columns.
[[nodiscard]] XFieldElement update_send_chunk_running_evaluation(
    XFieldElement previous, ConstMainRow row, const challenges::Challenges& challenges,
    XFieldElement prepare_chunk_running_evaluation);

}  // namespace orvik_vm::table::program
