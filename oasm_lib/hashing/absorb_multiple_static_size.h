// AbsorbMultipleStaticSize: absorbs a run of memory words of a length fixed at code
// generation into the VM's sponge, with the variable-length padding, in straight-line code.
// Thread-safe as a plain value.
#pragma once

#include <cstdint>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing {

using orvik_isa::instruction::LabelledInstruction;

// ("*sequence": void pointer) → ("(sequence + size)": void pointer). One sponge_absorb_mem
// per full chunk of 10 words, then the remaining size mod 10 words, a 1 and zeros.
// REQUIRES: an initialised sponge (the VM fails with SpongeNotInitialized otherwise).
class AbsorbMultipleStaticSize final : public traits::basic_snippet::DeclaredSnippet {
 public:
  // Any size, 0 included; the code grows by one instruction per ten words. The label is
  // "oasmlib_hashing_absorb_multiple_static_size_" and the size in decimal.
  explicit AbsorbMultipleStaticSize(uint64_t size);

  [[nodiscard]] uint64_t size() const { return size_; }

  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;

 private:
  uint64_t size_;
};

}  // namespace oasm_lib::hashing
