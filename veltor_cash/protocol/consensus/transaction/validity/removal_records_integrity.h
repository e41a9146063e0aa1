// RemovalRecordsIntegrity: the first transaction-validity program. A run proves, for the kernel
// whose MAST hash is its standard input, that
//   - the kernel's mutator-set hash (leaf 6) is that of the witness's AOCL and inactive-filter
//     accumulators with a secret active-window hash;
//   - the kernel's inputs (leaf 0) and coinbase (leaf 4) are the witness's;
//   - a coinbase transaction has no inputs;
//   - there is one removal record per salted input UTXO, each UTXO's commitment (from its hash,
//     a secret sender randomness and receiver preimage) is the AOCL leaf at a secret index, and
//     the removal record's index set is the one those four values give;
// and it writes the hash of the salted input UTXOs, by which the other validity programs of the
// transaction name the same inputs.
//
// Error ids (1000000 on, error_ids.h): 1000000 a coinbase with inputs; 1000001 an index set
// that is not the computed one; 1000002 removal records and input UTXOs differ in number;
// 1000003 a UTXO's or removal record's size indicator not below 2000000; 1000004 the UTXO walk
// does not end at the end of the UTXO list. The embedded code fails with its own ids (180, 181,
// 184, 185, 210, 211, 220, 221 for the witness memory's layout, 10 for the AOCL membership).
//
// Thread-safe: generation is pure; the witness is a plain value.
#pragma once

#include <optional>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"

namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity {

using lumera::math::BFieldElement;
using lumera::util_types::mmr::MmrAccumulator;
using proof_abstractions::oasm::program::Digest;
using proof_abstractions::oasm::program::LabelledInstruction;
using proof_abstractions::oasm::program::LibraryAndCode;
using proof_abstractions::oasm::program::Program;

// Words of static memory the code claims, by the order of its claims: the AOCL leaf index
// (-3..-2), the receiver preimage (-8..-4), the sender randomness (-13..-9) and the UTXO's hash
// (-18..-14) of the input being checked.
class RemovalRecordsIntegrity {
 public:
  // The main code, the subroutine "for_all_utxos", then the imported bodies in label order.
  [[nodiscard]] LibraryAndCode library_and_code() const;
};

// The record the program finds at address 0: fields in declaration order; in memory swbfi comes
// first, each field behind its size indicator.
struct RemovalRecordsIntegrityWitnessMemory {
  SaltedUtxos input_utxos;
  std::optional<type_scripts::NativeCurrencyAmount> coinbase;
  std::vector<util_types::mutator_set::RemovalRecord> removal_records;
  MmrAccumulator aocl;
  MmrAccumulator swbfi;

  friend bool operator==(const RemovalRecordsIntegrityWitnessMemory&,
                         const RemovalRecordsIntegrityWitnessMemory&) = default;
};

struct RemovalRecordsIntegrityWitness {
  SaltedUtxos input_utxos;
  // One per input UTXO, in input order.
  std::vector<util_types::mutator_set::MsMembershipProof> membership_proofs;
  MmrAccumulator aocl;
  MmrAccumulator swbfi;
  // Tip5 variable-length hash of the active window's field encoding.
  Digest swbfa_hash;
  // The kernel's MAST paths of its mutator-set hash (leaf 6), inputs (0) and coinbase (4).
  std::vector<Digest> mast_path_mutator_set_hash;
  std::vector<Digest> mast_path_inputs;
  std::vector<Digest> mast_path_coinbase;
  std::vector<util_types::mutator_set::RemovalRecord> removal_records;
  std::optional<type_scripts::NativeCurrencyAmount> coinbase;
  Digest kernel_mast_hash;

  friend bool operator==(const RemovalRecordsIntegrityWitness&,
                         const RemovalRecordsIntegrityWitness&) = default;

  // The witness of a transaction: its salted input UTXOs and their membership proofs, the
  // mutator set it spends from, and its kernel.
  [[nodiscard]] static RemovalRecordsIntegrityWitness from_parts(
      const SaltedUtxos& input_utxos,
      const std::vector<util_types::mutator_set::MsMembershipProof>& membership_proofs,
      const util_types::mutator_set::MutatorSetAccumulator& mutator_set_accumulator,
      const transaction_kernel::TransactionKernel& kernel);

  // from_parts of the primitive witness's input UTXOs, their membership proofs, its mutator-set
  // accumulator and its kernel.
  [[nodiscard]] static RemovalRecordsIntegrityWitness from(
      const primitive_witness::PrimitiveWitness& primitive_witness);

  [[nodiscard]] RemovalRecordsIntegrityWitnessMemory memory() const;

  // The kernel MAST hash, reversed (element 4 first).
  [[nodiscard]] std::vector<BFieldElement> standard_input() const;
  // The hash of the salted input UTXOs, in natural order.
  [[nodiscard]] std::vector<BFieldElement> output() const;
  // Tokens: the active-window hash reversed, then per input the AOCL leaf index (high, low
  // limb), the receiver preimage and the sender randomness, each reversed: 5 + 12 per input.
  // Digests: the three MAST paths (mutator-set hash, inputs, coinbase), then per input its
  // AOCL authentication path. RAM: the witness memory's encoding from address 0.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
  [[nodiscard]] Program program() const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity

template <>
struct lumera::math::BFieldCodec<
    veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
        RemovalRecordsIntegrityWitnessMemory>
    : BFieldCodecRecord<
          veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory,
          &veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory::input_utxos,
          &veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory::coinbase,
          &veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory::removal_records,
          &veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory::aocl,
          &veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity::
              RemovalRecordsIntegrityWitnessMemory::swbfi> {};
