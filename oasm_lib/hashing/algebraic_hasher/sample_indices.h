// SampleIndices: draws pseudo-random indices below a power-of-two bound from the VM's sponge
// into a new list. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing::algebraic_hasher {

using orvik_isa::instruction::LabelledInstruction;

// ("number": u32, "upper_bound": u32) → ("*indices": list of u32). Squeezes ten words at a
// time and takes them in squeeze order: a word p − 1 is skipped, any other gives
// (its low 32 bits) AND (upper_bound − 1), until the list holds `number` indices; the rest
// of the last squeeze is dropped and number 0 squeezes nothing. For a power-of-two bound this
// is the host's Tip5::sample_indices, sponge state included; the bound is not checked (0 or
// one above 2^32 fails `and` at the first accepted word). REQUIRES: an initialised sponge.
class SampleIndices final : public traits::basic_snippet::DeclaredSnippet {
 public:
  SampleIndices();
  // Imports New, Length and Push of u32, in this order.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::hashing::algebraic_hasher
