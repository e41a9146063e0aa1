// HashVarlen: the Tip5 variable-length hash of a run of memory words whose length is given
// at run time. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing::algebraic_hasher {

using orvik_isa::instruction::LabelledInstruction;

// ("*addr": void pointer, "length": u32) → ("digest": digest, word 0 on top): the host's
// Tip5::hash_varlen of the words at addr … addr + length − 1. Initialises the sponge itself
// and leaves it permuted once more by the squeeze. A length that is no u32 fails `div_mod`.
class HashVarlen final : public traits::basic_snippet::DeclaredSnippet {
 public:
  HashVarlen();
  // Imports AbsorbMultiple.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::hashing::algebraic_hasher
