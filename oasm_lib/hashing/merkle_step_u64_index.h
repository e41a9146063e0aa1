// MerkleStepU64Index: one step up a Merkle tree for a node whose index is a u64, the sibling
// taken from the secret input's digest stream. Stateless; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::hashing {

using library::Library;
using orvik_isa::instruction::LabelledInstruction;
using traits::basic_snippet::DeclaredSnippet;

// ("merkle tree node index": u64, "node": digest)
//   → ("merkle tree parent node index": u64, "parent node": digest).
// The parent digest is hash_pair(node, sibling) for an even index, hash_pair(sibling, node) for
// an odd one; the parent index is the index shifted right by one, the high limb's low bit
// carried into bit 31 of the low limb. No assertion of its own: the VM fails when a limb is no
// u32 or no secret digest is left.
class MerkleStepU64Index final : public DeclaredSnippet {
 public:
  MerkleStepU64Index();
  // Imports nothing; the library is left untouched.
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace oasm_lib::hashing
