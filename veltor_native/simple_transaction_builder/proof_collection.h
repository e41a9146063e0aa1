// The proof collection of a transaction: one proof job per transaction-validity program (in the
// order RemovalRecordsIntegrity, CollectLockScripts, KernelToOutputs, CollectTypeScripts), then
// one per input's lock script and one per type script, each started when the one before it has
// ended; then the hashes that bind the proofs to the kernel. The jobs run through an injected
// runner: the in-process proof job in the module, a recording runner in tests.
// Thread-safe: a collection shares nothing; its state passes from one job's end to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik_isa/program/program.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/vm/vm_state.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/transaction/validity/proof_collection.h"
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"
#include "veltor_native/proof_job/proof_job.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {

using orvik_isa::program::Program;
using orvik_vm::proof::Claim;
using orvik_vm::vm::NonDeterminism;
using veltor_cash::protocol::consensus::transaction::SaltedUtxos;
using veltor_cash::protocol::consensus::transaction::transaction_kernel::TransactionKernel;
using veltor_cash::protocol::consensus::transaction::validity::proof_collection::ProofCollection;

// Runs one proof job: `done` receives the proof of `claim` about the run of `program`, or the
// job's failure text, exactly once.
using ProofJobRunner =
    std::function<void(Program program, Claim claim, NonDeterminism non_determinism,
                       std::optional<uint8_t> max_log2_padded_height,
                       std::function<void(proof_job::ProofJobResult)> done)>;

// The in-process proof job with `services`.
[[nodiscard]] ProofJobRunner in_process_runner(proof_job::ProofJobServices services);

// A lock or type script with the secret input of its run.
struct ScriptRun {
  Program program;
  NonDeterminism non_determinism;
};

// The secret input of a script entry (its tokens, digests and (address, value) pairs; a later
// pair for an address replaces an earlier one).
template <typename Entry>
[[nodiscard]] ScriptRun script_run(const Entry& entry) {
  ScriptRun run{entry.program, {entry.witness_tokens, entry.witness_digests, {}}};
  for (const auto& [address, value] : entry.witness_memory)
    run.non_determinism.ram[address] = value;
  return run;
}

// What the collection reads of a transaction's primitive witness. The referenced records must
// stay unchanged until the collection ends.
struct ProofCollectionSources {
  const SaltedUtxos& input_utxos;
  const std::vector<veltor_cash::util_types::mutator_set::MsMembershipProof>&
      input_membership_proofs;
  std::vector<ScriptRun> lock_scripts;  // per input, input order
  std::vector<ScriptRun> type_scripts;  // in the witness's order
  const SaltedUtxos& output_utxos;
  const std::vector<lumera::tip5::Digest>& output_sender_randomnesses;
  const std::vector<lumera::tip5::Digest>& output_receiver_digests;
  const veltor_cash::util_types::mutator_set::MutatorSetAccumulator& mutator_set_accumulator;
  const TransactionKernel& kernel;
};

// The sources of a primitive witness, by its field names.
template <typename Witness>
[[nodiscard]] ProofCollectionSources sources_of(const Witness& w) {
  ProofCollectionSources sources{w.input_utxos,
                                 w.input_membership_proofs,
                                 {},
                                 {},
                                 w.output_utxos,
                                 w.output_sender_randomnesses,
                                 w.output_receiver_digests,
                                 w.mutator_set_accumulator,
                                 w.kernel};
  for (const auto& entry : w.lock_scripts_and_witnesses) {
    sources.lock_scripts.push_back(script_run(entry));
  }
  for (const auto& entry : w.type_scripts_and_witnesses) {
    sources.type_scripts.push_back(script_run(entry));
  }
  return sources;
}

// The collection's failure: "Failed to generate ProofCollection in-process: " and the text of
// the job that failed.
[[nodiscard]] error::Error proof_collection_failure(std::string_view job_text);

// Proves the transaction job by job through `runner`, each job with `max_log2_padded_height`.
// `done` runs once, from the last job's end: with the collection, or with the failure of the
// first job that failed (no later job is started).
void produce_proof_collection_in_process(ProofCollectionSources sources,
                                         std::optional<uint8_t> max_log2_padded_height,
                                         ProofJobRunner runner,
                                         std::function<void(StageResult<ProofCollection>)> done);

}  // namespace veltor_native::simple_transaction_builder
