// HashStaticSize: the Tip5 variable-length hash of a run of memory words of a length fixed
// at code generation. Thread-safe as a plain value.
#pragma once

#include <cstdint>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing::algebraic_hasher {

using orvik_isa::instruction::LabelledInstruction;

// ("*addr": void pointer) → ("digest": digest, "*addr + size": void pointer): the host's
// Tip5::hash_varlen of the words at addr … addr + size − 1, word 0 of the digest nearest the
// top of its five, and the pointer past the run on top. Initialises the sponge itself.
class HashStaticSize final : public traits::basic_snippet::DeclaredSnippet {
 public:
  // Any size, 0 included. The label is "oasmlib_hashing_algebraic_hasher_hash_static_size_" and
  // the size in decimal.
  explicit HashStaticSize(uint64_t size);

  [[nodiscard]] uint64_t size() const { return size_; }

  // Imports AbsorbMultipleStaticSize of the same size.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;

 private:
  uint64_t size_;
};

}  // namespace oasm_lib::hashing::algebraic_hasher
