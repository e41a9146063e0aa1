// KernelToOutputs: the validity program that ties a kernel's outputs to salted output UTXOs.
// A run proves that the outputs of the kernel whose MAST hash is the public input are exactly
// the addition records of the salted output UTXOs, each committed with its sender randomness
// and receiver digest, and outputs the hash of those salted UTXOs.
//
// Run: standard input = the kernel's MAST hash, reversed; output = the hash of the salted
// outputs, element 0 first. Secret input: digests = the kernel's MAST path of its outputs leaf
// (leaf 1, height 3); RAM = the KernelToOutputsWitnessMemory record from address 0. Error ids:
// 1000270 a UTXO's size indicator not below 2000000; 1000271 the stored size of the salted
// outputs differs from the length walked; 1000272 fewer or more receiver digests than outputs.
// A wrong commitment or path fails the Merkle verification.
//
// Thread-safe: generation and the witness operations are pure.
#pragma once

#include <vector>

#include "lumera/math/b_field_codec.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs {

using proof_abstractions::oasm::program::LabelledInstruction;
using proof_abstractions::oasm::program::LibraryAndCode;

// The label of the commitment loop.
inline constexpr char kLoopLabel[] = "kernel_to_outputs_calculate_canonical_commitments";
// A UTXO's size indicator must be below this.
inline constexpr uint64_t kMaxUtxoSize = 2'000'000;

class KernelToOutputs {
 public:
  [[nodiscard]] LibraryAndCode library_and_code() const;
};

// The record the program finds in RAM.
struct KernelToOutputsWitnessMemory {
  SaltedUtxos output_utxos;
  std::vector<Digest> sender_randomnesses;
  std::vector<Digest> receiver_digests;
};

// Entry i of sender_randomnesses and receiver_digests are the digests that output i's addition
// record in the kernel was committed with.
struct KernelToOutputsWitness {
  SaltedUtxos output_utxos;
  std::vector<Digest> sender_randomnesses;
  std::vector<Digest> receiver_digests;
  transaction_kernel::TransactionKernel kernel;

  // The kernel's MAST hash, element 4 first.
  [[nodiscard]] std::vector<BFieldElement> standard_input() const;
  // The hash of the salted outputs, element 0 first.
  [[nodiscard]] std::vector<BFieldElement> output() const;
  // No tokens; digests = the MAST path of the outputs leaf; RAM = the memory record.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
  [[nodiscard]] orvik_isa::program::Program program() const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::validity::
                                     kernel_to_outputs::KernelToOutputsWitnessMemory>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs::
                            KernelToOutputsWitnessMemory,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            kernel_to_outputs::KernelToOutputsWitnessMemory::output_utxos,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            kernel_to_outputs::KernelToOutputsWitnessMemory::sender_randomnesses,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            kernel_to_outputs::KernelToOutputsWitnessMemory::receiver_digests> {};
