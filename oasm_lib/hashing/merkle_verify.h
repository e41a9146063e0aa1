// MerkleVerify: generated code that authenticates a leaf of a Merkle tree against its root,
// taking the siblings from the secret input's digest stream. Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing {

using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// ("root": digest, "tree_height": u32, "leaf_index": u32, "leaf": digest) → ().
// The leaf with index l of a tree of height h is node 2^h + l; the code walks up with one
// `merkle_step` per level, consuming exactly h secret digests, leaf level first, and asserts
// that the result equals the root. Error ids: 0 when h ≥ 32, 1 when l ≥ 2^h, 2 when the
// computed root differs from the given one.
class MerkleVerify final : public DeclaredSnippet {
 public:
  MerkleVerify();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::hashing
