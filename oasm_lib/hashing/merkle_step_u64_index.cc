#include "oasm_lib/hashing/merkle_step_u64_index.h"

#include <cstdint>

#include "oasm_lib/assembly/template.h"

namespace oasm_lib::hashing {

using data_type::DataType;

namespace {
constexpr uint32_t kTwoPow31 = uint32_t{1} << 31;
}  // namespace

MerkleStepU64Index::MerkleStepU64Index()
    : DeclaredSnippet(
          {.entrypoint = "oasmlib_hashing_merkle_step_u64_index",
           .inputs = {{DataType::U64(), "merkle tree node index"}, {DataType::Digest(), "node"}},
           .outputs = {{DataType::U64(), "merkle tree parent node index"},
                       {DataType::Digest(), "parent node"}},
           .reviewer = traits::basic_snippet::kMerkleReviewer}) {}

std::vector<LabelledInstruction> MerkleStepU64Index::code(Library& /*library*/) const {
  // After merkle_step, top last: hi, lo div 2, parent digest. hi div_mod 2 gives the new high
  // limb and the carry hi mod 2, which enters the low limb as its bit 31.
  const std::vector<LabelledInstruction> carry = assembly::code(
      " push  2  pick  7  div_mod  push {}  hint two_pow_31: u32 = stack[0]  mul  hint carry: "
      "u32 = stack[0]  pick  7  add  place  6  place  6 ",
      kTwoPow31);
  return assembly::code("{}:  merkle_step {}  return ", entrypoint(), carry);
}

}  // namespace oasm_lib::hashing
