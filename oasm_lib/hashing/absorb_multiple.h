// AbsorbMultiple: absorbs a run of memory words, its length given at run time, into the
// VM's sponge with the variable-length padding. Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing {

using orvik_isa::instruction::LabelledInstruction;

// ("*sequence": void pointer, "len": u32) → (). The words at sequence … sequence + len − 1
// go in chunks of 10 in address order, full chunks straight from memory; the final chunk is
// the 0 to 9 remaining words, a 1 and zeros. REQUIRES: an initialised sponge (the VM fails
// with SpongeNotInitialized otherwise); a len that is no u32 fails `div_mod`.
class AbsorbMultiple final : public traits::basic_snippet::DeclaredSnippet {
 public:
  AbsorbMultiple();
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::hashing
