/*
 * Checks which proof jobs a transaction gives, in what order and with which claims and secret
 * inputs, and how their proofs become a collection or a job's failure ends it. The recorded tests
 * use a runner that keeps each job and answers at once with a proof holding the job's number, so a
 * proof in the wrong field shows; no program runs there, and the witness need not be consistent.
 * The later tests run programs on the VM through the in-process job with a prover that only
 * counts, and those that run the validity programs need witnesses whose parts agree.
 */
#include "veltor_native/simple_transaction_builder/proof_collection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::simple_transaction_builder {
namespace {

namespace validity = veltor_cash::protocol::consensus::transaction::validity;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using orvik_vm::proof::Proof;
using veltor_cash::protocol::consensus::transaction::LockScriptAndWitness;
using veltor_cash::protocol::consensus::transaction::Utxo;
using veltor_cash::protocol::consensus::transaction::transaction_kernel::KernelField;
using veltor_cash::util_types::mutator_set::AdditionRecord;
using veltor_cash::util_types::mutator_set::MsMembershipProof;
using veltor_cash::util_types::mutator_set::MutatorSetAccumulator;
using veltor_cash::util_types::mutator_set::testing::random_digest;
using Words = std::vector<BFieldElement>;

Program assemble(std::string_view text) { return Program(oasm_lib::assembly::parse(text)); }

// A type script entry as the primitive witness holds one.
struct TypeScriptEntry {
  // script_run() reads these members by name, while the brace list in witness_with() fills them by
  // position, so both names and order matter.
  Program program;
  Words witness_tokens;
  std::vector<std::pair<BFieldElement, BFieldElement>> witness_memory;
  std::vector<Digest> witness_digests;
};

// The fields of a primitive witness that the collection reads.
struct Witness {
  // The names have to be those sources_of() reads, as it takes the witness type as a template
  // parameter. The sources keep references to these fields, so a Witness must outlive the
  // collection made from it.
  SaltedUtxos input_utxos;
  std::vector<MsMembershipProof> input_membership_proofs;
  std::vector<LockScriptAndWitness> lock_scripts_and_witnesses;
  std::vector<TypeScriptEntry> type_scripts_and_witnesses;
  SaltedUtxos output_utxos;
  std::vector<Digest> output_sender_randomnesses;
  std::vector<Digest> output_receiver_digests;
  MutatorSetAccumulator mutator_set_accumulator;
  TransactionKernel kernel;
};

// n inputs sharing one lock script (each membership proof with a two-digest AOCL path), two
// outputs, `type_scripts` type scripts; no coinbase.
Witness witness_with(size_t n, size_t type_scripts) {
  // The seed depends on n, so a given size gives the same draws in each test.
  std::mt19937_64 rng(56 + n);
  Witness w;
  // The memory names address 3 twice, first with 4 and then with 5, to show which pair survives.
  // The single token 99 is what the program's divine takes.
  const LockScriptAndWitness lock{
      assemble("divine 1 pop 1 halt"),
      {{BFieldElement(3), BFieldElement(4)}, {BFieldElement(3), BFieldElement(5)}},
      {BFieldElement(99)},
      {}};
  for (size_t i = 0; i < n; ++i) {
    w.input_utxos.utxos.push_back(veltor_cash::util_types::mutator_set::testing::random_utxo(rng));
    w.input_membership_proofs.push_back(
        veltor_cash::util_types::mutator_set::testing::random_ms_membership_proof(rng));
    // The high half is 7 and the low half is i, so a test can tell which half of the index comes
    // first in the secret input.
    w.input_membership_proofs.back().aocl_leaf_index = (uint64_t{7} << 32) + i;
    w.lock_scripts_and_witnesses.push_back(lock);
    // Made after the index is set, so that the record comes from the proof in its final form.
    w.kernel.inputs.push_back(
        w.input_membership_proofs.back().removal_record(w.input_utxos.utxos.back()));
  }
  for (size_t i = 0; i < type_scripts; ++i) {
    // Both the program and its token hold i, so no two type scripts are equal and a changed order
    // shows.
    w.type_scripts_and_witnesses.push_back(
        {assemble(fmt::format("push {} pop 1 halt", i)), {BFieldElement(i)}, {}, {}});
  }
  for (size_t i = 0; i < 2; ++i) {
    w.output_utxos.utxos.push_back(veltor_cash::util_types::mutator_set::testing::random_utxo(rng));
    w.output_sender_randomnesses.push_back(random_digest(rng));
    w.output_receiver_digests.push_back(random_digest(rng));
    // Random, not a commitment to the output UTXO above. That is enough where no program runs;
    // consistent_witness() computes the real commitments.
    w.kernel.outputs.push_back(AdditionRecord{random_digest(rng)});
  }
  w.input_utxos.salt = {BFieldElement(1), BFieldElement(2), BFieldElement(3)};
  w.output_utxos.salt = {BFieldElement(4), BFieldElement(5), BFieldElement(6)};
  // Five leaves are 101 in binary, hence two peaks.
  w.mutator_set_accumulator.aocl = {5, {random_digest(rng), random_digest(rng)}};
  w.mutator_set_accumulator.swbf_active.sbf = {3, 9};
  w.kernel.fee.units = 1;
  return w;
}

struct RecordedJob {
  Program program;
  Claim claim;
  NonDeterminism non_determinism;
  std::optional<uint8_t> max_log2_padded_height;
};

// Records every job and ends it at once: job i with the proof [i], or the failure at `fail_at`.
struct RecordingRunner {
  std::vector<RecordedJob> jobs;
  std::optional<size_t> fail_at;

  // The function holds `this`, so the recorder must outlive it and stay in place. `done` runs
  // before the function returns, so a whole collection runs inside the call that starts it.
  ProofJobRunner runner() {
    return [this](Program program, Claim claim, NonDeterminism nd, std::optional<uint8_t> limit,
                  std::function<void(proof_job::ProofJobResult)> done) {
      jobs.push_back({std::move(program), std::move(claim), std::move(nd), limit});
      // The job is recorded before its end is chosen, so a failing job counts too: a failure at 3
      // leaves four recorded jobs.
      const size_t i = jobs.size() - 1;
      // An empty optional equals no number, so without `fail_at` no job fails.
      if (fail_at == i) return done(tl::unexpected(fmt::format("job {} failed", i)));
      done(Proof{{BFieldElement(i)}});
    };
  }
};

StageResult<ProofCollection> collect(const Witness& w, RecordingRunner& recorder) {
  std::optional<StageResult<ProofCollection>> result;
  // The callback may refer to locals here because the recording runner ends the collection before
  // this call returns. 23 is the height limit that expect_jobs_and_claims() looks for in each job.
  produce_proof_collection_in_process(sources_of(w), 23, recorder.runner(),
                                      [&](StageResult<ProofCollection> r) {
                                        EXPECT_FALSE(result.has_value()) << "done twice";
                                        result = std::move(r);
                                      });
  EXPECT_TRUE(result.has_value());
  // Turns a callback that never came into an ordinary failure, where reading the empty optional
  // would be undefined.
  return result.value_or(tl::unexpected(error::Error::generic("no result")));
}

// Standard input carries a digest with its last word first, while a claimed output has it in
// natural order; the table of expected claims uses one helper for each.
Words reversed(const Digest& d) { return {d.values.rbegin(), d.values.rend()}; }
Words natural(const Digest& d) { return {d.values.begin(), d.values.end()}; }

// Every job's program and claim, in the job order, and the collection's hashes, for witness `w`.
template <typename W>
void expect_jobs_and_claims(const W& w, const RecordingRunner& recorder,
                            const ProofCollection& collection) {
  const Digest k = w.kernel.mast_hash();
  const Digest in = w.input_utxos.hash();
  const Digest out = w.output_utxos.hash();
  // The four validity programs first, then the lock scripts, then the type scripts.
  const validity::collect_lock_scripts::CollectLockScriptsWitness cls{w.input_utxos};
  const validity::kernel_to_outputs::KernelToOutputsWitness k2o{
      w.output_utxos, w.output_sender_randomnesses, w.output_receiver_digests, w.kernel};
  const validity::collect_type_scripts::CollectTypeScriptsWitness cts{w.input_utxos,
                                                                      w.output_utxos};
  const auto rri = validity::removal_records_integrity::RemovalRecordsIntegrityWitness::from_parts(
      w.input_utxos, w.input_membership_proofs, w.mutator_set_accumulator, w.kernel);
  struct Expected {
    Program program;
    Words input;
    Words output;
  };
  // The claims chain through the hashes: the first program outputs the inputs hash that the second
  // takes as input, and the third outputs the outputs hash that the fourth reads after the inputs
  // hash.
  std::vector<Expected> expected = {
      {rri.program(), reversed(k), natural(in)},
      {cls.program(), reversed(in), cls.output()},
      {k2o.program(), reversed(k), natural(out)},
      {cts.program(), reversed(in), cts.output()},
  };
  const Words out_reversed = reversed(out);
  // The fourth program reads two digests, ten words: the inputs hash, then the outputs hash, each
  // reversed by itself and not as one block.
  expected[3].input.insert(expected[3].input.end(), out_reversed.begin(), out_reversed.end());
  Words type_input = reversed(k);
  // A type script reads the kernel hash and then these two, 3 × 5 = 15 words.
  for (const Digest* d : {&in, &out}) {
    const Words r = reversed(*d);
    type_input.insert(type_input.end(), r.begin(), r.end());
  }
  ASSERT_EQ(type_input.size(), 15u);
  for (const auto& lock : w.lock_scripts_and_witnesses) {
    // A lock script sees the kernel hash alone and claims no output, even when several inputs
    // share the script.
    expected.push_back({lock.program, reversed(k), {}});
  }
  for (const auto& type : w.type_scripts_and_witnesses) {
    expected.push_back({type.program, type_input, {}});
  }
  // Fatal on a mismatch, since the loop below indexes the recorded jobs by the expected ones.
  ASSERT_EQ(recorder.jobs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const RecordedJob& job = recorder.jobs[i];
    EXPECT_EQ(job.program, expected[i].program);
    EXPECT_EQ(job.claim.program_digest, expected[i].program.hash());
    EXPECT_EQ(job.claim.version, 0u);
    EXPECT_EQ(job.claim.input, expected[i].input);
    EXPECT_EQ(job.claim.output, expected[i].output);
    EXPECT_EQ(job.max_log2_padded_height, 23);
  }
  // Claims do not show the secret input, so two jobs are sampled: the memory of the second, and
  // the digests of the third, which must be the path of the kernel's outputs field.
  EXPECT_EQ(recorder.jobs[1].non_determinism.ram, cls.nondeterminism().ram);
  EXPECT_EQ(recorder.jobs[2].non_determinism.digests, w.kernel.mast_path(KernelField::kOutputs));

  // The hash lists as long as the proof lists, in their order.
  ASSERT_EQ(collection.lock_script_hashes.size(), w.lock_scripts_and_witnesses.size());
  // Equal scripts are not merged: the two inputs of witness_with(2, …) share one lock script and
  // still give two equal hashes, one for each proof.
  for (size_t i = 0; i < w.lock_scripts_and_witnesses.size(); ++i) {
    EXPECT_EQ(collection.lock_script_hashes[i], w.lock_scripts_and_witnesses[i].program.hash());
  }
  ASSERT_EQ(collection.type_script_hashes.size(), w.type_scripts_and_witnesses.size());
  for (size_t i = 0; i < w.type_scripts_and_witnesses.size(); ++i) {
    EXPECT_EQ(collection.type_script_hashes[i], w.type_scripts_and_witnesses[i].program.hash());
  }
  EXPECT_EQ(collection.lock_script_proofs.size(), collection.lock_script_hashes.size());
  EXPECT_EQ(collection.type_script_proofs.size(), collection.type_script_hashes.size());
  EXPECT_EQ(collection.kernel_mast_hash, k);
  EXPECT_EQ(collection.salted_inputs_hash, in);
  EXPECT_EQ(collection.salted_outputs_hash, out);
  // The plain 7 is the leaf that the collection asks for as KernelField::kFlag, so a renumbered
  // field would show here.
  EXPECT_EQ(collection.flag_bit_mast_path, w.kernel.mast_path(7));
}

TEST(ProofCollectionTest, JobsInOrderWithTheirClaims) {
  // Jobs 0 to 3 are the validity programs, 4 and 5 the lock scripts, 6 to 8 the type scripts.
  const Witness w = witness_with(2, 3);
  RecordingRunner recorder;
  const auto collection = collect(w, recorder);
  ASSERT_TRUE(collection.has_value()) << collection.error().message;
  ASSERT_EQ(recorder.jobs.size(), 4u + 2 + 3);
  expect_jobs_and_claims(w, recorder, *collection);

  // Lock scripts: the entry's tokens, digests and memory (the later pair for address 3 wins).
  const NonDeterminism& lock_nd = recorder.jobs[4].non_determinism;
  EXPECT_EQ(lock_nd.individual_tokens, Words{BFieldElement(99)});
  EXPECT_EQ(lock_nd.ram.size(), 1u);
  EXPECT_EQ(lock_nd.ram.at(BFieldElement(3)), BFieldElement(5));
  // Job 6 is the first type script, whose entry holds the token 0.
  EXPECT_EQ(recorder.jobs[6].non_determinism.individual_tokens, Words{BFieldElement(0)});

  // Each proof in its field.
  const auto proof = [](uint64_t i) {
    // The recorder answers job i with the single word i, so each line below says which job must
    // have filled the field.
    return validity::veltor_proof::VeltorProof{{{BFieldElement(i)}}};
  };
  EXPECT_EQ(collection->removal_records_integrity_proof, proof(0));
  EXPECT_EQ(collection->collect_lock_scripts_proof, proof(1));
  EXPECT_EQ(collection->kernel_to_outputs_proof, proof(2));
  EXPECT_EQ(collection->collect_type_scripts_proof, proof(3));
  EXPECT_EQ(collection->lock_script_proofs, (std::vector{proof(4), proof(5)}));
  EXPECT_EQ(collection->type_script_proofs, (std::vector{proof(6), proof(7), proof(8)}));
}

// A primitive witness made from transaction details: its lock script and both type scripts
// (native currency and time lock) are jobs, with their secret inputs.
TEST(ProofCollectionTest, JobsOfAPrimitiveWitness) {
  using veltor_cash::protocol::consensus::transaction::primitive_witness::PrimitiveWitness;
  namespace fixture = veltor_cash::state::transaction::testing;
  // The real witness type passes through the same templates as the Witness above, so the field
  // names that sources_of() reads are checked against it by the compiler.
  const PrimitiveWitness w = PrimitiveWitness::from_transaction_details(
      fixture::details_fixture({fixture::time_lock_coin(1)}).details);
  ASSERT_EQ(w.lock_scripts_and_witnesses.size(), 1u);
  ASSERT_EQ(w.type_scripts_and_witnesses.size(), 2u);
  RecordingRunner recorder;
  std::optional<StageResult<ProofCollection>> collection;
  produce_proof_collection_in_process(
      sources_of(w), 23, recorder.runner(),
      [&](StageResult<ProofCollection> r) { collection = std::move(r); });
  ASSERT_TRUE(collection.has_value());
  ASSERT_TRUE(collection->has_value()) << collection->error().message;
  expect_jobs_and_claims(w, recorder, **collection);
  const std::vector<ScriptRun> scripts = {script_run(w.lock_scripts_and_witnesses[0]),
                                          script_run(w.type_scripts_and_witnesses[0]),
                                          script_run(w.type_scripts_and_witnesses[1])};
  for (size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE(i);
    // The scripts start at job 4, behind the four validity jobs: the lock script is 4, the type
    // scripts 5 and 6.
    const NonDeterminism& nd = recorder.jobs[4 + i].non_determinism;
    EXPECT_EQ(nd.individual_tokens, scripts[i].non_determinism.individual_tokens);
    EXPECT_EQ(nd.digests, scripts[i].non_determinism.digests);
    EXPECT_EQ(nd.ram, scripts[i].non_determinism.ram);
  }
}

TEST(ProofCollectionTest, RemovalRecordsIntegritySecretInput) {
  // Two sizes separate the fixed part of the secret input from the part that grows with the
  // inputs.
  for (size_t n : {1, 2}) {
    SCOPED_TRACE(n);
    const Witness w = witness_with(n, 1);
    RecordingRunner recorder;
    ASSERT_TRUE(collect(w, recorder).has_value());
    const NonDeterminism& nd = recorder.jobs[0].non_determinism;
    // 5 + 12 per input tokens; 9 MAST digests and the two-digest AOCL path of each input.
    EXPECT_EQ(nd.individual_tokens.size(), 5 + 12 * n);
    // One input gives 17 tokens and 11 digests, two give 29 and 13. The 12 tokens per input are
    // the two halves of the leaf index and two digests of five words.
    EXPECT_EQ(nd.digests.size(), 9 + 2 * n);
    const MsMembershipProof& first = w.input_membership_proofs[0];
    EXPECT_EQ(nd.individual_tokens[5], BFieldElement(7));  // leaf index, high half first
    EXPECT_EQ(nd.individual_tokens[6], BFieldElement(0));
    // Tokens 7 to 11 hold the receiver preimage and 12 to 16 the sender randomness, which
    // completes the first input's block of 5 to 16.
    EXPECT_EQ(Words(nd.individual_tokens.begin() + 7, nd.individual_tokens.begin() + 12),
              reversed(first.receiver_preimage));
    EXPECT_EQ(Words(nd.individual_tokens.begin() + 12, nd.individual_tokens.begin() + 17),
              reversed(first.sender_randomness));
    // The active window is checked here as a digest in tokens 0 to 4, whereas the inactive part
    // and the AOCL accumulator lie in RAM in full.
    EXPECT_EQ(Words(nd.individual_tokens.begin(), nd.individual_tokens.begin() + 5),
              reversed(lumera::tip5::Tip5::hash_varlen(
                  lumera::math::encode(w.mutator_set_accumulator.swbf_active))));
    // RAM: the fields last declared first, each behind its length; no coinbase is [1, 0].
    Words ram;
    // Appends the number of words and then the words: [a, b] becomes 2, a, b, and the next field
    // starts right behind.
    const auto field = [&ram](Words words) {
      ram.push_back(BFieldElement(words.size()));
      ram.insert(ram.end(), words.begin(), words.end());
    };
    field(lumera::math::encode(w.mutator_set_accumulator.swbf_inactive));
    field(lumera::math::encode(w.mutator_set_accumulator.aocl));
    field(lumera::math::encode(w.kernel.inputs));
    // Keeps the address of the coinbase field's length, so that the check at the end can look at
    // that word alone.
    const size_t coinbase_at = ram.size();
    field({BFieldElement(0)});
    field(lumera::math::encode(w.input_utxos));
    // Equal sizes together with a match at each address from 0 upwards leave no room for a stray
    // entry elsewhere in RAM.
    ASSERT_EQ(nd.ram.size(), ram.size());
    for (size_t i = 0; i < ram.size(); ++i) EXPECT_EQ(nd.ram.at(BFieldElement(i)), ram[i]) << i;
    EXPECT_EQ(nd.ram.at(BFieldElement(coinbase_at)), BFieldElement(1));
  }
}

TEST(ProofCollectionTest, TheFirstFailingJobEndsTheCollection) {
  const Witness w = witness_with(2, 2);
  // With two inputs and two type scripts there are eight jobs: 0 is the first and 3 the last
  // validity program, 4 the first lock script and 7 the last job of all.
  for (size_t fail_at : {0, 3, 4, 7}) {
    SCOPED_TRACE(fail_at);
    RecordingRunner recorder;
    recorder.fail_at = fail_at;
    const auto collection = collect(w, recorder);
    ASSERT_FALSE(collection.has_value());
    EXPECT_EQ(collection.error(),
              error::Error::generic(fmt::format(
                  "Failed to generate ProofCollection in-process: job {} failed", fail_at)));
    // The failing job itself is counted and nothing after it: a failure at 4 leaves five jobs.
    EXPECT_EQ(recorder.jobs.size(), fail_at + 1);
  }
}

TEST(ProofCollectionTest, NoTypeScriptsAndNoInputs) {
  // Both script lists are empty, so the plan ends after the validity programs and the first job's
  // tokens shrink to 5 + 12 × 0.
  const Witness w = witness_with(0, 0);
  RecordingRunner recorder;
  const auto collection = collect(w, recorder);
  ASSERT_TRUE(collection.has_value());
  EXPECT_EQ(recorder.jobs.size(), 4u);  // CollectTypeScripts is still proven
  EXPECT_EQ(recorder.jobs[0].non_determinism.individual_tokens.size(), 5u);
  EXPECT_TRUE(collection->lock_script_proofs.empty());
  EXPECT_TRUE(collection->lock_script_hashes.empty());
  EXPECT_TRUE(collection->type_script_proofs.empty());
  EXPECT_TRUE(collection->type_script_hashes.empty());
}

// A lock script whose witness does not unlock it, through the in-process proof job: the
// collection fails with the VM's error line only, no register or sponge value.
TEST(ProofCollectionTest, AFailingLockScriptGivesTheErrorLineOnly) {
  Witness w = witness_with(1, 1);
  // The unlock key comes from secret input; its hash must match a postimage.
  const Digest postimage = random_digest(*std::make_unique<std::mt19937_64>(9));
  std::string text = "divine 5 hash ";
  // Counts from the last word down to values[0], which is pushed last and so lies on top of the
  // stack when the digests are compared.
  for (size_t i = Digest::kLen; i-- > 0;) text += fmt::format("push {} ", postimage.values[i]);
  text += "assert_vector error_id 31 halt";
  w.lock_scripts_and_witnesses[0] = {assemble(text), {}, {}, {}};
  // Conspicuous numbers, because the message is searched for each of them below. Their hash is not
  // the random postimage, so the script's assertion fails.
  const Words key = {BFieldElement(1111111), BFieldElement(2222222), BFieldElement(3333333),
                     BFieldElement(4444444), BFieldElement(5555555)};
  w.lock_scripts_and_witnesses[0].witness_tokens = key;

  runtime::Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  runtime::Runtime runtime(options);
  std::atomic<int> proofs{0};
  // The prover takes an execution trace, so it comes after the VM run. The lock script fails in
  // that run, and the count of proofs must stay 0.
  proof_job::ProofJobServices services{
      [&proofs](Claim, orvik_vm::aet::AlgebraicExecutionTrace, const proof_job::Seed&,
                proof_job::LdeTraceCaching) -> tl::expected<Proof, proof_job::ProvingError> {
        ++proofs;
        return Proof{{BFieldElement(1)}};
      },
      [] { return uint64_t{1} << 40; }};
  // The validity programs are not run here: this witness is no real transaction.
  RecordingRunner recorder;
  ProofJobRunner in_process = in_process_runner(services);
  ProofJobRunner runner = [&](Program program, Claim claim, NonDeterminism nd,
                              std::optional<uint8_t> limit,
                              std::function<void(proof_job::ProofJobResult)> done) {
    // The first four jobs are answered by the recorder, which also adds them to `jobs`; the fifth,
    // the lock script, is the first to reach the in-process job.
    if (recorder.jobs.size() < 4) {
      return recorder.runner()(std::move(program), std::move(claim), std::move(nd), limit,
                               std::move(done));
    }
    // Copied, because the next line moves the same values on. The entry also keeps the job count
    // right for the check at the end.
    recorder.jobs.push_back({program, claim, nd, limit});
    in_process(std::move(program), std::move(claim), std::move(nd), limit, std::move(done));
  };
  // Shared because std::function needs a copyable callable, and a promise can only be moved.
  auto result = std::make_shared<std::promise<StageResult<ProofCollection>>>();
  auto future = result->get_future();
  // Only the script runs are held by value; the rest refers to `w`, which has to stay until the
  // collection has ended.
  auto sources = std::make_shared<ProofCollectionSources>(sources_of(w));
  runtime.spawn([&, result, sources] {
    produce_proof_collection_in_process(
        *sources, 23, runner,
        [result](StageResult<ProofCollection> r) { result->set_value(std::move(r)); });
  });
  // A bounded wait, so that a callback that never comes is reported here and not waited for in
  // get().
  ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto collection = future.get();
  ASSERT_FALSE(collection.has_value());
  const std::string& message = collection.error().message;
  EXPECT_THAT(message, ::testing::StartsWith("Failed to generate ProofCollection in-process: "
                                             "VM execution failed: VM error: vector assertion "
                                             "failed"));
  // 31 is the error_id given to the assertion in the script's text, so the failure is that
  // assertion and no other.
  EXPECT_THAT(message, ::testing::HasSubstr("[31]"));
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  // The key is secret input: none of its words may appear in decimal in a message that leaves the
  // job.
  for (const BFieldElement& word : key) {
    EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr(fmt::format("{}", word.value()))));
  }
  EXPECT_EQ(recorder.jobs.size(), 5u);  // no type script was started
  EXPECT_EQ(proofs, 0);
}

// A transaction whose parts agree: n inputs at AOCL leaves 1, 3, 5, … of a 2n + 2 leaf AOCL, n
// outputs committed with their sender randomness and receiver digest, unlocking lock scripts,
// no type scripts.
Witness consistent_witness(size_t n) {
  using veltor_cash::util_types::mutator_set::commit;
  using veltor_cash::util_types::mutator_set::testing::random_utxo;
  std::mt19937_64 rng(560 + n);
  Witness w;
  w.input_utxos.salt = {BFieldElement(rng()), BFieldElement(rng()), BFieldElement(rng())};
  w.output_utxos.salt = {BFieldElement(rng()), BFieldElement(rng()), BFieldElement(rng())};
  std::vector<Digest> leafs;
  // For n = 3 there are eight leaves, with the inputs at 1, 3 and 5. The remaining leaves keep
  // these random digests.
  for (size_t i = 0; i < 2 * n + 2; ++i) leafs.push_back(random_digest(rng));
  for (size_t i = 0; i < n; ++i) {
    w.input_utxos.utxos.push_back(random_utxo(rng));
    MsMembershipProof proof;
    proof.sender_randomness = random_digest(rng);
    proof.receiver_preimage = random_digest(rng);
    proof.aocl_leaf_index = 2 * i + 1;
    // The leaf becomes the commitment to this input's UTXO, its sender randomness and the digest
    // derived from its receiver preimage, so the membership proof made later leads from the right
    // leaf.
    leafs[proof.aocl_leaf_index] =
        commit(w.input_utxos.utxos[i].hash(), proof.sender_randomness,
               lumera::tip5::Tip5::hash_pair(proof.receiver_preimage, Digest{}))
            .canonical_commitment;
    w.input_membership_proofs.push_back(std::move(proof));
    w.lock_scripts_and_witnesses.push_back({assemble("halt"), {}, {}, {}});
  }
  // Built between the two loops, since a membership path depends on the whole leaf list: all
  // commitments must be in place before the first path is taken.
  const oasm_lib::hashing::test_support::HostMmr aocl(std::move(leafs));
  for (size_t i = 0; i < n; ++i) {
    MsMembershipProof& proof = w.input_membership_proofs[i];
    proof.aocl_membership_proof = aocl.prove(proof.aocl_leaf_index);
    // Only now is the proof complete, so the removal record is made in this second loop.
    w.kernel.inputs.push_back(proof.removal_record(w.input_utxos.utxos[i]));
  }
  w.mutator_set_accumulator.aocl = aocl.accumulator();
  w.mutator_set_accumulator.swbf_inactive =
      oasm_lib::hashing::test_support::HostMmr({random_digest(rng)}).accumulator();
  w.mutator_set_accumulator.swbf_active.sbf = {3, 17};
  for (size_t i = 0; i < n; ++i) {
    w.output_utxos.utxos.push_back(random_utxo(rng));
    w.output_sender_randomnesses.push_back(random_digest(rng));
    w.output_receiver_digests.push_back(random_digest(rng));
    // Committed from the same three values that the witness lists, which lets KernelToOutputs
    // recompute the kernel's outputs.
    w.kernel.outputs.push_back(commit(w.output_utxos.utxos[i].hash(),
                                      w.output_sender_randomnesses[i],
                                      w.output_receiver_digests[i]));
  }
  w.kernel.fee.units = 1;
  w.kernel.timestamp.millis = BFieldElement(1'700'000'000'000);
  // Taken after all three parts of the accumulator are set; changing one later would leave the
  // kernel with the hash of a different set.
  w.kernel.mutator_set_hash = w.mutator_set_accumulator.hash();
  return w;
}

// Through the in-process proof job (its prover a stand-in that counts its proofs): each
// program runs on the VM from the witness's fields and its output must equal its claim.
template <typename W>
StageResult<ProofCollection> collect_in_process(runtime::Runtime& runtime, const W& w,
                                                std::atomic<int>& proofs) {
  // The prover runs only after the VM has accepted a program, so the count says how many runs
  // passed. `proofs` is held by reference and must outlive the jobs.
  proof_job::ProofJobServices services{
      [&proofs](Claim, orvik_vm::aet::AlgebraicExecutionTrace, const proof_job::Seed&,
                proof_job::LdeTraceCaching) -> tl::expected<Proof, proof_job::ProvingError> {
        return Proof{{BFieldElement(++proofs)}};
      },
      [] { return uint64_t{1} << 40; }};
  auto result = std::make_shared<std::promise<StageResult<ProofCollection>>>();
  auto future = result->get_future();
  auto sources = std::make_shared<ProofCollectionSources>(sources_of(w));
  runtime.spawn([result, sources, services] {
    produce_proof_collection_in_process(
        *sources, 23, in_process_runner(services),
        [result](StageResult<ProofCollection> r) { result->set_value(std::move(r)); });
  });
  // Not an ASSERT, which returns without a value and so cannot be used in a function that has a
  // result.
  EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  return future.get();
}

// Consistent transactions of no, one and three inputs: every validity run matches its claim.
TEST(ProofCollectionTest, EveryValidityRunOfAConsistentTransactionMatchesItsClaim) {
  runtime::Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  runtime::Runtime runtime(options);
  // n inputs and outputs; `tamper` swaps two outputs' receiver digests, which KernelToOutputs
  // must refuse.
  struct Case {
    size_t n;
    bool tamper;
  };
  // No input exercises the empty lists, one the smallest full transaction, three a longer one. The
  // tampered case needs three outputs because it swaps the first and the last.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{3, true}}) {
    const size_t n = c.n;
    SCOPED_TRACE(testing::Message() << n << (c.tamper ? " tampered" : ""));
    Witness w = consistent_witness(n);
    // The kernel keeps its old commitments, so outputs 0 and 2 no longer match the receiver
    // digests listed for them, while the list lengths stay right.
    if (c.tamper) std::swap(w.output_receiver_digests[0], w.output_receiver_digests[2]);
    std::atomic<int> proofs{0};
    const auto collection = collect_in_process(runtime, w, proofs);
    if (c.tamper) {
      ASSERT_FALSE(collection.has_value());
      // The Merkle verification of the recomputed outputs leaf (its error id 2).
      EXPECT_THAT(collection.error().message,
                  ::testing::StartsWith("Failed to generate ProofCollection in-process: VM "
                                        "execution failed: VM error: vector assertion failed"));
      EXPECT_THAT(collection.error().message, ::testing::HasSubstr(": [2] expected"));
      EXPECT_EQ(proofs, 2);  // RemovalRecordsIntegrity and CollectLockScripts
      continue;
    }
    ASSERT_TRUE(collection.has_value()) << collection.error().message;
    // Four validity programs and one lock script per input, with no type scripts: n = 3 gives 7
    // proofs.
    EXPECT_EQ(proofs, static_cast<int>(4 + n));
    EXPECT_EQ(collection->lock_script_proofs.size(), n);
  }
}

// A primitive witness made from balanced transaction details: every run, its lock script and
// its native-currency and time-lock type scripts included, halts with its claimed output.
TEST(ProofCollectionTest, EveryRunOfAPrimitiveWitnessMatchesItsClaim) {
  using veltor_cash::protocol::consensus::transaction::primitive_witness::PrimitiveWitness;
  namespace fixture = veltor_cash::state::transaction::testing;
  runtime::Options options;
  options.worker_threads = 1;
  options.max_blocking_threads = 2;
  runtime::Runtime runtime(options);
  const PrimitiveWitness w = PrimitiveWitness::from_transaction_details(
      fixture::details_fixture({fixture::time_lock_coin(1)}).details);
  std::atomic<int> proofs{0};
  const auto collection = collect_in_process(runtime, w, proofs);
  ASSERT_TRUE(collection.has_value()) << collection.error().message;
  // Four validity programs, one lock script and two type scripts, so a job skipped or run twice
  // would change the count from 7.
  EXPECT_EQ(proofs, 4 + 1 + 2);
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
