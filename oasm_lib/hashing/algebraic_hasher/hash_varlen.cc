/*
 * Declares the signature of the run-time-length hash and builds its listing: the sponge is
 * initialised, the imported absorb routine consumes address and length, and one squeeze supplies
 * the digest.
 */
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/absorb_multiple.h"

namespace oasm_lib::hashing::algebraic_hasher {

using data_type::DataType;

HashVarlen::HashVarlen()
    : traits::basic_snippet::DeclaredSnippet(
          {.entrypoint = "oasmlib_hashing_algebraic_hasher_hash_varlen",
           .inputs = {{DataType::VoidPointer(), "*addr"}, {DataType::U32(), "length"}},
           .outputs = {{DataType::Digest(), "digest"}},
           .reviewer = traits::basic_snippet::kMemoryListsReviewer}) {}

// Squeeze, then drop rate words 9 … 5: rate words 0 … 4 remain, word 0 on top.
std::vector<LabelledInstruction> HashVarlen::code(library::Library& library) const {
  const std::string absorb = library.import(AbsorbMultiple());
  // Each `pick 9` lifts the deepest squeezed word, first w9 and last w5, so w5 … w9 end up above
  // w0 … w4 and `pop 5` removes exactly those.
  return assembly::code(
      "{}:  sponge_init  call {}  sponge_squeeze  pick  9  pick  9  pick  9  pick  9  pick  9  "
      "pop  5  return ",
      entrypoint(), absorb);
}

}  // namespace oasm_lib::hashing::algebraic_hasher
