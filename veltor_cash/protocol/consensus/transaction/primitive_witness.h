// PrimitiveWitness: the whole secret witness of one transaction, from which the proofs of all
// its consensus programs are made: the salted input and output UTXOs, the inputs' membership
// proofs and lock scripts, one witness per type script, the outputs' commitment digests, the
// mutator set and the kernel. Plain value; every function is pure and safe on any thread.
#pragma once

#include <array>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/type_scripts/type_script_and_witness.h"
#include "veltor_cash/state/transaction/transaction_details.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace veltor_cash::protocol::consensus::transaction::primitive_witness {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using state::transaction::transaction_details::TransactionDetails;
using transaction_kernel::TransactionKernel;

struct PrimitiveWitness {
  SaltedUtxos input_utxos;
  // One per input, input order.
  std::vector<util_types::mutator_set::MsMembershipProof> input_membership_proofs;
  std::vector<LockScriptAndWitness> lock_scripts_and_witnesses;
  // One per distinct type script of the UTXOs, the NativeCurrency script first.
  std::vector<type_scripts::TypeScriptAndWitness> type_scripts_and_witnesses;
  SaltedUtxos output_utxos;
  // One per output, output order.
  std::vector<Digest> output_sender_randomnesses;
  std::vector<Digest> output_receiver_digests;
  util_types::mutator_set::MutatorSetAccumulator mutator_set_accumulator;
  TransactionKernel kernel;

  friend bool operator==(const PrimitiveWitness&, const PrimitiveWitness&) = default;

  // The witness of `details`: its kernel; the UTXO lists salted from a ChaCha12 stream keyed
  // with the hash of the input UTXOs, the output UTXOs and the sender randomnesses (see
  // salts()); per type script of Utxo::type_script_hashes(inputs, then outputs) its program
  // and secret input; copies of the inputs' lock scripts and membership proofs. Deterministic.
  // Throws Panic "type script hash should be known." for a coin whose type script is neither
  // NativeCurrency nor TimeLock.
  [[nodiscard]] static PrimitiveWitness from_transaction_details(const TransactionDetails& details);

  // Compact binary form: the nine fields in declaration order, each in its own compact binary
  // form (lists as u64 count, then the items).
  void encode_binary(lumera::BinaryWriter& w) const;
};

struct Salts {
  std::array<BFieldElement, 3> input;
  std::array<BFieldElement, 3> output;
};

// The salts of a transaction: with s = hash_varlen(encode(input UTXOs) ++ encode(output UTXOs)
// ++ encode(sender randomnesses)), a ChaCha12 stream keyed with the canonical values of s0..s3
// (u64 little-endian each) gives six uniform field elements: the output salt, then the input
// salt.
[[nodiscard]] Salts salts(const std::vector<Utxo>& input_utxos,
                          const std::vector<Utxo>& output_utxos,
                          const std::vector<Digest>& output_sender_randomnesses);

}  // namespace veltor_cash::protocol::consensus::transaction::primitive_witness
