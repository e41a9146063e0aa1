// The record rule's output for the MMR accumulator, produced from its mirror record
// `FakeMmrAccumulator`: declared fields leaf_count (u64) and peaks (list of digests), so that in
// memory the peaks list (behind its size indicator) comes first and the leaf count, low limb
// first, last. Thread-safe: the descriptor is built once and never changed.
#pragma once

#include "oasm_lib/structure/oasm_object.h"

namespace oasm_lib::structure::auto_generated_oasm_object_implementations {

// The accumulator's record descriptor, named "FakeMmrAccumulator".
[[nodiscard]] const oasm_object::OasmStruct& mmr_accumulator();

// The same, as an object type (for records that hold an accumulator).
[[nodiscard]] oasm_object::OasmObject mmr_accumulator_object();

}  // namespace oasm_lib::structure::auto_generated_oasm_object_implementations
