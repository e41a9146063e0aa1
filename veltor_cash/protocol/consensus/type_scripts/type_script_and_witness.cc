/*
 * Converts a program's secret input between the form the VM takes and a plain value that can be
 * compared and serialized. The RAM map is flattened into address-ordered pairs on the way in and
 * rebuilt from them on the way out, while tokens and digests keep their order throughout.
 */
#include "veltor_cash/protocol/consensus/type_scripts/type_script_and_witness.h"

#include <algorithm>

#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

namespace veltor_cash::protocol::consensus::type_scripts {

using lumera::math::BFieldElement;

TypeScriptAndWitness TypeScriptAndWitness::from_nondeterminism(
    orvik_isa::program::Program program, const orvik_vm::vm::NonDeterminism& nondeterminism) {
  TypeScriptAndWitness witness{std::move(program),
                               nondeterminism.individual_tokens,
                               {nondeterminism.ram.begin(), nondeterminism.ram.end()},
                               nondeterminism.digests};
  // The order in which the map yields its entries would otherwise reach operator== and
  // encode_binary, and equal memories could compare unequal.
  std::sort(witness.witness_memory.begin(), witness.witness_memory.end(),
            [](const auto& a, const auto& b) { return a.first.value() < b.first.value(); });
  return witness;
}

orvik_vm::vm::NonDeterminism TypeScriptAndWitness::nondeterminism() const {
  return proof_abstractions::oasm::boundary::secret_input(witness_tokens, witness_memory,
                                                          witness_digests);
}

void TypeScriptAndWitness::encode_binary(lumera::BinaryWriter& w) const {
  program.encode_binary(w);
  w.put_len(witness_tokens.size());
  for (const BFieldElement& token : witness_tokens) w.put_u64(token.value());
  // Pairs are written as stored, duplicates included, so a witness filled by hand in another order
  // encodes differently.
  w.put_len(witness_memory.size());
  for (const auto& [address, value] : witness_memory) {
    w.put_u64(address.value());
    w.put_u64(value.value());
  }
  w.put_len(witness_digests.size());
  for (const lumera::tip5::Digest& digest : witness_digests) {
    lumera::tip5::encode_digest_binary(digest, w);
  }
}

}  // namespace veltor_cash::protocol::consensus::type_scripts
