/*
 * Builds the secret witness of a transaction from its details and writes it in binary. The details
 * are first split into parallel lists of UTXOs, randomnesses and digests, from which salts()
 * derives both salts. The type script witnesses are made from the salted UTXOs and the kernel, so
 * they can only follow once both are in place. Lock scripts, membership proofs and the accumulator
 * are copied over unchanged.
 */
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"

#include <cstdint>

#include "lumera/chacha/chacha.h"
#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

namespace veltor_cash::protocol::consensus::transaction::primitive_witness {

using type_scripts::TypeScriptAndWitness;
using type_scripts::native_currency::NativeCurrency;
using type_scripts::native_currency::NativeCurrencyWitness;
using type_scripts::time_lock::TimeLock;
using type_scripts::time_lock::TimeLockWitness;

Salts salts(const std::vector<Utxo>& input_utxos, const std::vector<Utxo>& output_utxos,
            const std::vector<Digest>& output_sender_randomnesses) {
  // Each list's encoding opens with its count, so moving a UTXO from the inputs to the outputs
  // changes the preimage.
  std::vector<BFieldElement> preimage = encode_utxo_list(input_utxos);
  for (const auto& part :
       {encode_utxo_list(output_utxos), encode_digest_list(output_sender_randomnesses)}) {
    preimage.insert(preimage.end(), part.begin(), part.end());
  }
  const Digest seed_digest = lumera::tip5::Tip5::hash_varlen(preimage);
  std::array<uint8_t, 32> seed{};
  // Four digest elements fill the 32 key bytes, lowest byte first: the value 0x0102 in element 1
  // puts 0x02 in seed[8] and 0x01 in seed[9]. The shifts fix this order whatever the host's
  // endianness.
  for (std::size_t i = 0; i < 4; ++i) {
    const uint64_t word = seed_digest.values[i].value();
    for (std::size_t b = 0; b < 8; ++b) seed[8 * i + b] = static_cast<uint8_t>(word >> (8 * b));
  }
  lumera::chacha::ChaChaStream stream = lumera::chacha::chacha12(seed);
  Salts salts;
  // The draw order is part of the result: swapping these loops would give each side the other's
  // salt.
  for (BFieldElement& e : salts.output) e = lumera::math::sample_bfield_element(stream);
  for (BFieldElement& e : salts.input) e = lumera::math::sample_bfield_element(stream);
  return salts;
}

PrimitiveWitness PrimitiveWitness::from_transaction_details(const TransactionDetails& details) {
  PrimitiveWitness witness;
  witness.kernel = details.transaction_kernel();

  std::vector<Utxo> output_utxos;
  output_utxos.reserve(details.tx_outputs.size());
  // One pass fills the three lists, so index i means the same output in each of them.
  for (const auto& output : details.tx_outputs) {
    output_utxos.push_back(output.utxo);
    witness.output_sender_randomnesses.push_back(output.sender_randomness);
    witness.output_receiver_digests.push_back(output.receiver_digest);
  }
  std::vector<Utxo> input_utxos;
  input_utxos.reserve(details.tx_inputs.size());
  for (const auto& input : details.tx_inputs) input_utxos.push_back(input.utxo);

  const Salts salt = salts(input_utxos, output_utxos, witness.output_sender_randomnesses);
  // The lists are moved only after salts() has read them; from here on they are reached through
  // the witness.
  witness.input_utxos = SaltedUtxos{std::move(input_utxos), salt.input};
  witness.output_utxos = SaltedUtxos{std::move(output_utxos), salt.output};

  // Both sides are joined so that a type script found only on an output gets a witness too.
  std::vector<Utxo> all_utxos = witness.input_utxos.utxos;
  all_utxos.insert(all_utxos.end(), witness.output_utxos.utxos.begin(),
                   witness.output_utxos.utxos.end());
  for (const Digest& hash : Utxo::type_script_hashes(all_utxos)) {
    if (hash == NativeCurrency::hash()) {
      const NativeCurrencyWitness nc_witness{witness.input_utxos, witness.output_utxos,
                                             witness.kernel};
      witness.type_scripts_and_witnesses.push_back(TypeScriptAndWitness::from_nondeterminism(
          proof_abstractions::oasm::program::program(NativeCurrency()),
          nc_witness.nondeterminism()));
    } else if (hash == TimeLock::hash()) {
      // Takes the inputs alone: a time lock found only on an output still gets an entry, made from
      // the input UTXOs.
      const TimeLockWitness tl_witness = TimeLockWitness::from(witness.kernel, witness.input_utxos);
      witness.type_scripts_and_witnesses.push_back(TypeScriptAndWitness::from_nondeterminism(
          proof_abstractions::oasm::program::program(TimeLock()), tl_witness.nondeterminism()));
    } else {
      lumera::panic("type script hash should be known.");
    }
  }

  // Entry i of both lists belongs to input i, the same index as in input_utxos.
  for (const auto& input : details.tx_inputs) {
    witness.lock_scripts_and_witnesses.push_back(input.lock_script_and_witness);
    witness.input_membership_proofs.push_back(input.membership_proof);
  }
  witness.mutator_set_accumulator = details.mutator_set_accumulator;
  return witness;
}

// The parts are joined without tags, so the order of these statements is the format. Each list
// needs its count, even when empty, as nothing else marks its end.
void PrimitiveWitness::encode_binary(lumera::BinaryWriter& w) const {
  input_utxos.encode_binary(w);
  w.put_len(input_membership_proofs.size());
  for (const auto& proof : input_membership_proofs) proof.encode_binary(w);
  w.put_len(lock_scripts_and_witnesses.size());
  for (const auto& lock_script : lock_scripts_and_witnesses) lock_script.encode_binary(w);
  w.put_len(type_scripts_and_witnesses.size());
  for (const auto& type_script : type_scripts_and_witnesses) type_script.encode_binary(w);
  output_utxos.encode_binary(w);
  w.put_len(output_sender_randomnesses.size());
  for (const Digest& d : output_sender_randomnesses) lumera::tip5::encode_digest_binary(d, w);
  w.put_len(output_receiver_digests.size());
  for (const Digest& d : output_receiver_digests) lumera::tip5::encode_digest_binary(d, w);
  mutator_set_accumulator.encode_binary(w);
  kernel.encode_binary(w);
}

}  // namespace veltor_cash::protocol::consensus::transaction::primitive_witness
