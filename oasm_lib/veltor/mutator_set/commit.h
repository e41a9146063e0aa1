// Commit: the mutator-set commitment of an item, as an addition record carries it.
// Stateless; thread-safe.
#pragma once

#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace oasm_lib::veltor::mutator_set {

using orvik_isa::instruction::LabelledInstruction;

// ("receiver_digest": digest, "sender_randomness": digest, "item": digest) →
// ("commitment": digest) = hash_pair(hash_pair(item, sender_randomness), receiver_digest).
class Commit final : public traits::basic_snippet::DeclaredSnippet {
 public:
  Commit();
  // Imports nothing.
  [[nodiscard]] std::vector<LabelledInstruction> code(library::Library& library) const override;
};

}  // namespace oasm_lib::veltor::mutator_set
