// The hash table: one row per round of every Tip5 permutation of a run (program attestation,
// then the sponge instructions, then the fixed-length hashes), tied to the program table by
// the absorbed chunks, to the processor by the hash inputs, digests and sponge operations,
// and to the cascade table by sixteen 16-bit S-box lookups per round. Works on borrowed views
// of its own columns; all three operations are sequential.
#pragma once

#include <cstddef>

#include "lumera/math/b_field_element.h"
#include "orvik_vm/aet/aet.h"
#include "orvik_vm/aet/hash_rows.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/table/master_table/trace_table.h"

namespace orvik_vm::table::hash {

using aet::HashMainColumn;
using aet::HashRow;
using aet::kCi;
using aet::kLimbsIn;
using aet::kLimbsOut;
using aet::kMode;
using aet::kNumColumns;
using aet::kNumTraceStates;
using aet::kRoundConstant;
using aet::kRoundNumber;
using aet::kState4;
using aet::kStateInverse;
using aet::kStateSize;
using aet::local_index;
using aet::PermutationState;
using aet::PermutationTrace;
using aet::trace_row_to_table_row;
using aet::trace_to_table_rows;
using lumera::math::BFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;

// The value of a split state word from its four In limbs (highest first): the stored
// Montgomery word they form, times 2^-64, in the field.
[[nodiscard]] BFieldElement recompose_limbs(BFieldElement limb3, BFieldElement limb2,
                                            BFieldElement limb1, BFieldElement limb0);

struct HashTable {
  // Copies the program-hash, sponge and hash rows of the trace, in this order, from row 0 on,
  // with Mode 1, 2 and 3. REQUIRES: the view is at least as tall as the three together.
  static void fill(MainView main, const aet::AlgebraicExecutionTrace& aet);

  // Writes every row from `table_length` on as a padding row: the zero state in round 0 of
  // a `hash` (its inverse helpers and round constants), Mode 0.
  static void pad(MainView main, std::size_t table_length);

  // Writes the chunk, hash-input, hash-digest and sponge running evaluations and the sixteen
  // limb log derivatives, each row holding the values after its own update.
  static void extend(ConstMainView main, AuxView aux, const challenges::Challenges& challenges);
};

}  // namespace orvik_vm::table::hash
