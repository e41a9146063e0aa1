#include "oasm_lib/veltor/mutator_set/commit.h"

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::veltor::mutator_set {

using data_type::DataType;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

StackSignature Commit::inputs() const {
  return {{DataType::Digest(), "receiver_digest"},
          {DataType::Digest(), "sender_randomness"},
          {DataType::Digest(), "item"}};
}

StackSignature Commit::outputs() const { return {{DataType::Digest(), "commitment"}}; }

std::string Commit::entrypoint() const { return "oasmlib_veltor_mutator_set_commit"; }

// hash: [receiver, sender_randomness, item] → [receiver, h] → [commitment].
std::vector<LabelledInstruction> Commit::code(library::Library&) const {
  return assembly::code("{}:  hash  hash  return ", entrypoint());
}

SignOffs Commit::sign_offs() const {
  return traits::basic_snippet::sign_off(*this, traits::basic_snippet::kMemoryListsReviewer);
}

}  // namespace oasm_lib::veltor::mutator_set
