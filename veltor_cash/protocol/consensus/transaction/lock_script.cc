/*
 * Writes the standard hash lock as assembly text and parses it into a program, and turns a lock
 * script's witness into the VM's secret input or into bytes. The binary form keeps the witness
 * lists as they stand, in order.
 */
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"

#include <string>

#include "orvik_isa/instruction/labelled_instruction.h"
#include "orvik_isa/parser/parser.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

namespace veltor_cash::protocol::consensus::transaction {

using orvik_isa::instruction::AnInstruction;
using orvik_isa::instruction::LabelledInstruction;

LockScript LockScript::standard_hash_lock_from_after_image(const Digest& after_image) {
  std::string pushes;
  // Walks from d4 down to d0, so d0 ends on top of the stack; (1, 2, 3, 4, 5) is pushed as 5, 4,
  // 3, 2, 1. Testing before the decrement lets the unsigned index stop after 0.
  for (std::size_t i = Digest::kLen; i-- > 0;) {
    if (!pushes.empty()) pushes += ' ';
    pushes +=
        LabelledInstruction(AnInstruction<std::string>::push(after_image.values[i])).to_string();
  }
  const std::string code = " divine  5  hash " + pushes + "  assert_vector  read_io  5  halt ";
  return LockScript{Program(orvik_isa::parser::parse_or_panic(code))};
}

orvik_vm::vm::NonDeterminism LockScriptAndWitness::nondeterminism() const {
  return proof_abstractions::oasm::boundary::secret_input(witness_tokens, witness_memory,
                                                          witness_digests);
}

void LockScriptAndWitness::encode_binary(lumera::BinaryWriter& w) const {
  program.encode_binary(w);
  w.put_len(witness_memory.size());
  // Pairs for the same address are all written, while in nondeterminism() the later one wins.
  for (const auto& [address, value] : witness_memory) {
    w.put_u64(address.value());
    w.put_u64(value.value());
  }
  w.put_len(witness_tokens.size());
  for (const BFieldElement& token : witness_tokens) w.put_u64(token.value());
  w.put_len(witness_digests.size());
  for (const Digest& digest : witness_digests) lumera::tip5::encode_digest_binary(digest, w);
}

std::vector<uint8_t> serialize_lock_script_and_witness_binary(
    const LockScriptAndWitness& lock_script_and_witness) {
  lumera::BinaryWriter w;
  lock_script_and_witness.encode_binary(w);
  return std::move(w).take();
}

}  // namespace veltor_cash::protocol::consensus::transaction
