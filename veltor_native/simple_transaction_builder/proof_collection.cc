/*
 * Turns the sources of a transaction into a list of proof jobs and runs them one after the other,
 * gathering their proofs into a ProofCollection. The entry point computes the kernel hash and the
 * two UTXO hashes, derives the scripts' standard inputs from them, plans the jobs and starts the
 * first. Each job's callback then stores its proof and starts the next job, or reports the failure
 * and stops. All state sits in one shared Collection, kept alive by the callback of the running
 * job; the planned jobs refer into it, so its inputs must be filled before the first job is made.
 */
#include "veltor_native/simple_transaction_builder/proof_collection.h"

#include <memory>

#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

namespace veltor_native::simple_transaction_builder {

namespace {

namespace validity = veltor_cash::protocol::consensus::transaction::validity;
namespace boundary = veltor_cash::protocol::proof_abstractions::oasm::boundary;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using validity::veltor_proof::VeltorProof;
using veltor_cash::protocol::consensus::transaction::transaction_kernel::KernelField;

// Holds its parts by value, so run_next() can move them into the runner.
struct Job {
  Program program;
  Claim claim;
  NonDeterminism non_determinism;
};

// The job of a validity program: the claim about its witness's program, input and output.
template <typename Witness>
Job validity_job(const Witness& witness) {
  Program program = witness.program();
  // Made while `program` is still whole, since the return below moves it away.
  Claim claim = Claim::about_program(program);
  claim.input = witness.standard_input();
  claim.output = witness.output();
  return {std::move(program), std::move(claim), witness.nondeterminism()};
}

// A script claims no output: claim.output stays empty, so the proof says only that the script
// halted on this input. The program is copied, not moved, because finish() still hashes it.
Job script_job(const ScriptRun& run, std::vector<BFieldElement> input) {
  Claim claim = Claim::about_program(run.program);
  claim.input = std::move(input);
  return {run.program, std::move(claim), run.non_determinism};
}

// One job of a collection: made when it starts, its proof stored where `store` puts it.
struct PlannedJob {
  // Deferred, so that a job's program and secret input are built only when its turn comes.
  std::function<Job()> make;
  std::function<void(ProofCollection&, VeltorProof)> store;
};

// A validity program's job from the witness `make_witness()` returns, proof into `slot`.
template <typename MakeWitness>
PlannedJob validity_step(MakeWitness make_witness, VeltorProof ProofCollection::*slot) {
  // The witness is a temporary that lasts until validity_job() has returned; the closure keeps
  // only the function that builds it.
  return {[make_witness] { return validity_job(make_witness()); },
          [slot](ProofCollection& proofs, VeltorProof proof) { proofs.*slot = std::move(proof); }};
}

// A script's job with standard input `input`, proof appended to `list`.
PlannedJob script_step(const ScriptRun& run, const std::vector<BFieldElement>& input,
                       std::vector<VeltorProof> ProofCollection::*list) {
  // Both are held by reference and must be members of the Collection: its script lists and input
  // vectors may not be resized or replaced once the plan is made.
  return {[&run, &input] { return script_job(run, input); },
          [list](ProofCollection& proofs, VeltorProof proof) {
            (proofs.*list).push_back(std::move(proof));
          }};
}

// One collection in flight: its jobs in order, the proofs so far.
struct Collection {
  // The brace list in produce_proof_collection_in_process() fills the first four members by
  // position, so their order matters.
  ProofCollectionSources sources;
  std::optional<uint8_t> max_log2_padded_height;
  ProofJobRunner runner;
  std::function<void(StageResult<ProofCollection>)> done;
  std::vector<BFieldElement> kernel_input{};  // the kernel MAST hash, reversed
  // 15 words: the kernel MAST hash, the salted inputs hash and the salted outputs hash, each
  // reversed.
  std::vector<BFieldElement> type_script_input{};
  std::vector<PlannedJob> jobs{};
  ProofCollection proofs{};
  // Moves on only after a job's proof is stored, so it is also the number of proofs so far.
  size_t next = 0;  // the job to run next

  // The jobs in proving order; they read the sources and inputs of this collection, which
  // stays in place until its end.
  void plan() {
    // The lambdas capture the object that `s` refers to, not this local name, so they stay usable
    // after plan() returns.
    const ProofCollectionSources& s = sources;
    jobs = {
        validity_step(
            [&s] {
              return validity::removal_records_integrity::RemovalRecordsIntegrityWitness::
                  from_parts(s.input_utxos, s.input_membership_proofs, s.mutator_set_accumulator,
                             s.kernel);
            },
            &ProofCollection::removal_records_integrity_proof),
        validity_step(
            [&s] {
              return validity::collect_lock_scripts::CollectLockScriptsWitness{s.input_utxos};
            },
            &ProofCollection::collect_lock_scripts_proof),
        validity_step(
            [&s] {
              return validity::kernel_to_outputs::KernelToOutputsWitness{
                  s.output_utxos, s.output_sender_randomnesses, s.output_receiver_digests,
                  s.kernel};
            },
            &ProofCollection::kernel_to_outputs_proof),
        validity_step(
            [&s] {
              return validity::collect_type_scripts::CollectTypeScriptsWitness{s.input_utxos,
                                                                               s.output_utxos};
            },
            &ProofCollection::collect_type_scripts_proof),
    };
    // With two lock scripts and three type scripts the jobs are 0 to 3 for validity, 4 and 5 for
    // locks, 6 to 8 for types.
    for (const ScriptRun& run : s.lock_scripts) {
      jobs.push_back(script_step(run, kernel_input, &ProofCollection::lock_script_proofs));
    }
    for (const ScriptRun& run : s.type_scripts) {
      jobs.push_back(script_step(run, type_script_input, &ProofCollection::type_script_proofs));
    }
  }

  // Walks the script lists in the order plan() used, so hash i belongs to proof i. It moves the
  // proofs out and therefore may run only once.
  void finish() {
    for (const ScriptRun& run : sources.lock_scripts) {
      proofs.lock_script_hashes.push_back(run.program.hash());
    }
    for (const ScriptRun& run : sources.type_scripts) {
      proofs.type_script_hashes.push_back(run.program.hash());
    }
    proofs.flag_bit_mast_path = sources.kernel.mast_path(KernelField::kFlag);
    done(std::move(proofs));
  }
};

// Runs the collection's next job; its end runs the one after it, the last one's the finish.
void run_next(const std::shared_ptr<Collection>& collection) {
  // The four validity jobs are in each plan, so the first call never ends here.
  if (collection->next == collection->jobs.size()) return collection->finish();
  const size_t i = collection->next;
  Job job = collection->jobs[i].make();
  // The callback owns a share of the collection, which keeps the sources and inputs in place while
  // the job runs. A runner that calls back before it returns makes these calls nest, one level per
  // job.
  collection->runner(
      std::move(job.program), std::move(job.claim), std::move(job.non_determinism),
      collection->max_log2_padded_height, [collection, i](proof_job::ProofJobResult result) {
        // Nothing is started after this, and the proofs gathered so far are not handed out.
        if (!result)
          return collection->done(tl::unexpected(proof_collection_failure(result.error())));
        collection->jobs[i].store(collection->proofs, VeltorProof{std::move(*result)});
        ++collection->next;
        run_next(collection);
      });
}

}  // namespace

ProofJobRunner in_process_runner(proof_job::ProofJobServices services) {
  return [services = std::move(services)](Program program, Claim claim,
                                          NonDeterminism non_determinism,
                                          std::optional<uint8_t> max_log2_padded_height,
                                          std::function<void(proof_job::ProofJobResult)> done) {
    // `services` is passed without a move, since the runner is called once per job and needs it
    // again.
    proof_job::prove_in_process(std::move(program), std::move(claim), std::move(non_determinism),
                                max_log2_padded_height, std::move(done), services);
  };
}

error::Error proof_collection_failure(std::string_view job_text) {
  return error::Error::generic("Failed to generate ProofCollection in-process: " +
                               std::string(job_text));
}

void produce_proof_collection_in_process(ProofCollectionSources sources,
                                         std::optional<uint8_t> max_log2_padded_height,
                                         ProofJobRunner runner,
                                         std::function<void(StageResult<ProofCollection>)> done) {
  // Placed on the heap before anything refers into it: plan() keeps references to its members, so
  // it must not move afterwards.
  auto collection = std::make_shared<Collection>(
      Collection{std::move(sources), max_log2_padded_height, std::move(runner), std::move(done)});
  ProofCollection& proofs = collection->proofs;
  const ProofCollectionSources& s = collection->sources;
  proofs.kernel_mast_hash = s.kernel.mast_hash();
  proofs.salted_inputs_hash = s.input_utxos.hash();
  proofs.salted_outputs_hash = s.output_utxos.hash();
  // The digest goes in with its last word first: (a, b, c, d, e) becomes e, d, c, b, a.
  collection->kernel_input = boundary::digest_to_standard_input(proofs.kernel_mast_hash);
  collection->type_script_input = boundary::type_script_standard_input(
      proofs.kernel_mast_hash, proofs.salted_inputs_hash, proofs.salted_outputs_hash);
  collection->plan();
  run_next(collection);
}

}  // namespace veltor_native::simple_transaction_builder
