/*
 * Declares a stateless snippet that folds three digests into one with two hash instructions.
 */
#include "oasm_lib/veltor/mutator_set/commit.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::veltor::mutator_set {

using data_type::DataType;

Commit::Commit()
    : traits::basic_snippet::DeclaredSnippet(
          {.entrypoint = "oasmlib_veltor_mutator_set_commit",
           .inputs = {{DataType::Digest(), "receiver_digest"},
                      {DataType::Digest(), "sender_randomness"},
                      {DataType::Digest(), "item"}},
           .outputs = {{DataType::Digest(), "commitment"}},
           .reviewer = traits::basic_snippet::kMemoryListsReviewer}) {}

// hash: [receiver, sender_randomness, item] → [receiver, h] → [commitment].
std::vector<LabelledInstruction> Commit::code(library::Library&) const {
  // The top digest is the left operand of each hash, so item must lie on top and receiver_digest
  // deepest; another input order gives another commitment.
  return assembly::code("{}:  hash  hash  return ", entrypoint());
}

}  // namespace oasm_lib::veltor::mutator_set
