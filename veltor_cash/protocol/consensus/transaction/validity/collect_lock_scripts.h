// CollectLockScripts: the validity program whose output lists the lock-script hash of every
// input, in input order, of the salted input UTXOs whose hash is the public input.
//
// Run: standard input = the hash of the salted inputs, reversed; output = per input UTXO its
// lock_script_hash, element 0 first. Secret input: RAM only, the witness record from address 0
// (the salted inputs behind their size indicator). The hash comparison is a plain assert; a
// UTXO whose size indicator is not below 2000000 fails with error id 1000260.
//
// Thread-safe: generation and the witness operations are pure.
#pragma once

#include <string>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts {

using proof_abstractions::oasm::program::LabelledInstruction;
using proof_abstractions::oasm::program::LibraryAndCode;

// The label of the per-UTXO loop.
inline constexpr char kLoopLabel[] =
    "veltor_consensus_transaction_collect_lock_scripts_write_all_lock_script_digests";
// A UTXO's size indicator must be below this.
inline constexpr uint64_t kMaxUtxoSize = 2'000'000;

class CollectLockScripts {
 public:
  [[nodiscard]] LibraryAndCode library_and_code() const;
};

struct CollectLockScriptsWitness {
  SaltedUtxos salted_input_utxos;

  friend bool operator==(const CollectLockScriptsWitness&,
                         const CollectLockScriptsWitness&) = default;

  // The hash of the salted inputs, element 4 first.
  [[nodiscard]] std::vector<BFieldElement> standard_input() const;
  // The inputs' lock-script hashes in input order, five elements each.
  [[nodiscard]] std::vector<BFieldElement> output() const;
  // No tokens, no digests; RAM = this record's encoding from address 0.
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;
  [[nodiscard]] orvik_isa::program::Program program() const;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts

template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::validity::
                                     collect_lock_scripts::CollectLockScriptsWitness>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::validity::
                            collect_lock_scripts::CollectLockScriptsWitness,
                        &veltor_cash::protocol::consensus::transaction::validity::
                            collect_lock_scripts::CollectLockScriptsWitness::salted_input_utxos> {};
