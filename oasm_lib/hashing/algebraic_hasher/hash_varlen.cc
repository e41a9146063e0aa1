#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/absorb_multiple.h"

namespace oasm_lib::hashing::algebraic_hasher {

using data_type::DataType;
using traits::basic_snippet::SignOffs;
using traits::basic_snippet::StackSignature;

StackSignature HashVarlen::inputs() const {
  return {{DataType::VoidPointer(), "*addr"}, {DataType::U32(), "length"}};
}

StackSignature HashVarlen::outputs() const { return {{DataType::Digest(), "digest"}}; }

std::string HashVarlen::entrypoint() const {
  return "oasmlib_hashing_algebraic_hasher_hash_varlen";
}

// Squeeze, then drop rate words 9 … 5: rate words 0 … 4 remain, word 0 on top.
std::vector<LabelledInstruction> HashVarlen::code(library::Library& library) const {
  const std::string absorb = library.import(AbsorbMultiple());
  return assembly::code(
      "{}:  sponge_init  call {}  sponge_squeeze  pick  9  pick  9  pick  9  pick  9  pick  9  "
      "pop  5  return ",
      entrypoint(), absorb);
}

SignOffs HashVarlen::sign_offs() const {
  return traits::basic_snippet::sign_off(*this, traits::basic_snippet::kMemoryListsReviewer);
}

}  // namespace oasm_lib::hashing::algebraic_hasher
