/*
 * Runs the removal-records program on the VM with witnesses of generated transactions and checks
 * both how it halts and how it fails. make_transaction builds a consistent transaction around an
 * AOCL that holds the inputs' commitments; Transaction::witness derives the kernel and the witness
 * from it, and run steps the VM to halt or to an error. Tests either change the transaction before
 * the witness is derived, so that the kernel agrees with the change, or change the finished
 * witness, so that it does not. A last test pins the generated code itself by its text,
 * instruction count and hash. The random generators have fixed seeds, so the runs are repeatable.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/merkle_test_support.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity {
namespace {

using lumera::tip5::Tip5;
using oasm_lib::hashing::test_support::HostMmr;
using oasm_lib::traits::basic_snippet::failed_assertion_id;
using orvik_vm::vm::VMError;
using orvik_vm::vm::VMState;
using transaction_kernel::TransactionKernel;
using type_scripts::NativeCurrencyAmount;
using util_types::mutator_set::AbsoluteIndexSet;
using util_types::mutator_set::ActiveWindow;
using util_types::mutator_set::MsMembershipProof;
using util_types::mutator_set::MutatorSetAccumulator;
using util_types::mutator_set::RemovalRecord;
using util_types::mutator_set::testing::random_digest;
using util_types::mutator_set::testing::random_utxo;
using util_types::mutator_set::testing::two_chunks;

// Built on first use and shared by the runs in all tests, so the code is generated and linked for
// them once.
const Program& the_program() {
  static const Program kProgram =
      proof_abstractions::oasm::program::program(RemovalRecordsIntegrity());
  return kProgram;
}

// A transaction spending `utxos` from an AOCL of `aocl_leaf_count` leaves, input i being the
// leaf leaf_indices[i]; the other leaves are random. The kernel is made from the fields when a
// witness is asked for, so a test may change them first.
struct Transaction {
  SaltedUtxos inputs;
  std::vector<MsMembershipProof> proofs;
  MutatorSetAccumulator mutator_set;
  std::vector<RemovalRecord> removal_records;
  std::optional<NativeCurrencyAmount> coinbase;

  // Takes the removal records, the coinbase and the mutator-set hash from the current fields, so a
  // change to them reaches the MAST hash and its paths. The program opens only the leaves of the
  // inputs, the coinbase and the mutator-set hash; the output, fee and timestamp matter to it only
  // as part of the root, and fixed values are enough.
  [[nodiscard]] TransactionKernel kernel() const {
    TransactionKernel kernel;
    kernel.inputs = removal_records;
    kernel.outputs = {util_types::mutator_set::AdditionRecord{Tip5::hash_pair({}, {})}};
    kernel.fee = NativeCurrencyAmount::coins(1);
    kernel.coinbase = coinbase;
    kernel.timestamp.millis = BFieldElement(1'700'000'000'000);
    kernel.mutator_set_hash = mutator_set.hash();
    return kernel;
  }

  // Calls kernel() afresh each time, so the result reflects the fields at the moment of the call
  // and later changes to the transaction do not reach a witness already made.
  [[nodiscard]] RemovalRecordsIntegrityWitness witness() const {
    return RemovalRecordsIntegrityWitness::from_parts(inputs, proofs, mutator_set, kernel());
  }
};

// leaf_indices needs an entry per UTXO, each below aocl_leaf_count; at() throws otherwise. The
// indices must also differ, since a second input at the same leaf would overwrite the first one's
// commitment and leave that input without a valid membership proof.
Transaction make_transaction(std::mt19937_64& rng, std::vector<Utxo> utxos,
                             uint64_t aocl_leaf_count, const std::vector<uint64_t>& leaf_indices,
                             std::optional<NativeCurrencyAmount> coinbase = std::nullopt) {
  Transaction tx;
  tx.inputs.utxos = std::move(utxos);
  // A braced list is evaluated from left to right, so the three draws come in a fixed order and a
  // seed gives the same salt each time.
  tx.inputs.salt = {BFieldElement(rng()), BFieldElement(rng()), BFieldElement(rng())};
  tx.coinbase = coinbase;
  std::vector<Digest> leafs;
  // Every leaf starts random; the loop below replaces those at the inputs' indices with
  // commitments.
  for (uint64_t i = 0; i < aocl_leaf_count; ++i) leafs.push_back(random_digest(rng));
  for (size_t i = 0; i < tx.inputs.utxos.size(); ++i) {
    MsMembershipProof proof;
    proof.sender_randomness = random_digest(rng);
    proof.receiver_preimage = random_digest(rng);
    proof.aocl_leaf_index = leaf_indices.at(i);
    proof.target_chunks = two_chunks(rng);
    // The same receiver digest that the program computes: the preimage hashed with the zero
    // digest. With any other second half the commitment in the AOCL would differ from the
    // program's and the membership check would fail.
    const Digest receiver_digest = Tip5::hash_pair(proof.receiver_preimage, Digest{});
    leafs.at(proof.aocl_leaf_index) =
        util_types::mutator_set::commit(tx.inputs.utxos[i].hash(), proof.sender_randomness,
                                        receiver_digest)
            .canonical_commitment;
    tx.proofs.push_back(std::move(proof));
  }
  // The tree is built only after all commitments are in place, because a leaf changed later would
  // invalidate the paths and peaks. For the same reason the membership proofs are filled in by a
  // second loop.
  const HostMmr aocl(std::move(leafs));
  for (MsMembershipProof& proof : tx.proofs) {
    proof.aocl_membership_proof = aocl.prove(proof.aocl_leaf_index);
  }
  // Pushed in input order, since the program pairs record i with UTXO i and compares the record's
  // index set with the one computed from that UTXO.
  for (size_t i = 0; i < tx.proofs.size(); ++i) {
    tx.removal_records.push_back(tx.proofs[i].removal_record(tx.inputs.utxos[i]));
  }
  tx.mutator_set.aocl = aocl.accumulator();
  // The inactive filter needs no relation to the inputs: the program uses only its bagged peaks,
  // as part of the mutator-set hash. Three leaves give two peaks, so there is something to bag.
  tx.mutator_set.swbf_inactive =
      HostMmr(oasm_lib::hashing::test_support::random_digests(rng, 3)).accumulator();
  tx.mutator_set.swbf_active = ActiveWindow{{3, 17, 1'000'000}};
  return tx;
}

std::vector<Utxo> random_utxos(std::mt19937_64& rng, size_t n) {
  std::vector<Utxo> utxos;
  for (size_t i = 0; i < n; ++i) utxos.push_back(random_utxo(rng));
  return utxos;
}

// Runs the program on the witness's input and secret input until halt, without a trace.
tl::expected<VMState, VMError> run(const RemovalRecordsIntegrityWitness& witness) {
  // Uses the shared program rather than witness.program(), which would ask for the program again
  // in each case. A failed step returns the error together with the state it stopped in, and that
  // state is moved, not copied.
  VMState state(the_program(), witness.standard_input(), witness.nondeterminism());
  while (!state.halting) {
    auto step = state.step();
    if (!step)
      return tl::unexpected(
          VMError{std::move(step.error()), std::make_unique<VMState>(std::move(state))});
  }
  return state;
}

// Gives the failure message of an assertion a readable text for either outcome, as error() may be
// read only when the run has no value.
std::string describe(const tl::expected<VMState, VMError>& run) {
  return run.has_value() ? "the run halted" : run.error().source.to_string();
}

TEST(RemovalRecordsIntegrityTest, ConsistentWitnessesHaltWithTheSaltedInputsHash) {
  std::mt19937_64 rng(5130);
  struct Case {
    std::string name;
    size_t inputs;
    uint64_t aocl_leaf_count;
    std::vector<uint64_t> leaf_indices;
    std::optional<NativeCurrencyAmount> coinbase;
  };
  // Zero inputs make the loop return at once. The second case takes the other way through the
  // coinbase rule and bags an AOCL without peaks. A single leaf is its own peak, so its path is
  // empty. Thirteen leaves form peaks of 8, 4 and 1: leaf 12 is the peak of one, leaf 2 lies in
  // the first and leaf 9 in the second, and the indices are deliberately not in ascending order.
  const Case kCases[] = {
      {"no inputs", 0, 5, {}, std::nullopt},
      {"a coinbase without inputs, empty AOCL", 0, 0, {}, NativeCurrencyAmount::coins(5)},
      {"one input, the only leaf (empty path)", 1, 1, {0}, std::nullopt},
      {"three inputs over three peaks", 3, 13, {12, 2, 9}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Transaction tx = make_transaction(rng, random_utxos(rng, c.inputs), c.aocl_leaf_count,
                                            c.leaf_indices, c.coinbase);
    const RemovalRecordsIntegrityWitness witness = tx.witness();
    const orvik_vm::vm::NonDeterminism nd = witness.nondeterminism();
    size_t aocl_digests = 0;
    for (const MsMembershipProof& p : tx.proofs) {
      aocl_digests += p.aocl_membership_proof.authentication_path.size();
    }
    // For the three-input case: 5 + 12 * 3 = 41 tokens. The MAST paths give 3 * 3 = 9 digests and
    // the AOCL paths of leaves 12, 2 and 9 give 0 + 3 + 2, so 14 in all.
    EXPECT_EQ(nd.individual_tokens.size(), 5 + 12 * c.inputs);
    EXPECT_EQ(nd.digests.size(), 9 + aocl_digests);

    const auto state = run(witness);
    ASSERT_TRUE(state.has_value()) << describe(state);
    EXPECT_EQ(state->public_output, witness.output());
    // Hashes the transaction's own inputs, so the expected output does not rest on
    // witness.output() alone.
    const Digest salted_inputs_hash = tx.inputs.hash();
    EXPECT_EQ(witness.output(), std::vector<BFieldElement>(salted_inputs_hash.values.begin(),
                                                           salted_inputs_hash.values.end()));
    // Every token and digest read, none left over.
    EXPECT_TRUE(state->secret_individual_tokens.empty());
    // Leftovers would mean that the witness supplies more than the program reads, which an output
    // comparison alone would not show.
    EXPECT_TRUE(state->secret_digests.empty());
    // Without inputs the loop writes none of these blocks, and back() on an empty vector is
    // undefined.
    if (c.inputs > 0) {
      // The static blocks hold the last input's leaf index (-3, -2) and item (-18 .. -14).
      const MsMembershipProof& last = tx.proofs.back();
      // Static memory lies just below address zero, and field subtraction wraps around, so word(3)
      // reads address -3.
      const auto word = [&](uint64_t below_zero) {
        return state->ram.at(BFieldElement(0) - BFieldElement(below_zero));
      };
      EXPECT_EQ(word(3), BFieldElement(last.aocl_leaf_index & 0xffff'ffff));
      EXPECT_EQ(word(2), BFieldElement(last.aocl_leaf_index >> 32));
      const Digest item = tx.inputs.utxos.back().hash();
      // Element 0 is at the lowest address: k = 0 reads -18 and k = 4 reads -14.
      for (uint64_t k = 0; k < 5; ++k) EXPECT_EQ(word(18 - k), item.values[k]);
    }
  }
}

// The witness of a primitive witness is the one of its parts, and it passes.
TEST(RemovalRecordsIntegrityTest, WitnessOfAPrimitiveWitness) {
  // Six leaves form peaks of 4 and 2, and the inputs take leaf 5 in the second and leaf 0 in the
  // first. Only the four members set below are filled, as from() reads no others. Comparing whole
  // witnesses catches a part passed on wrongly even where the program would still halt.
  std::mt19937_64 rng(5113);
  const Transaction tx = make_transaction(rng, random_utxos(rng, 2), 6, {5, 0});
  primitive_witness::PrimitiveWitness pw;
  pw.input_utxos = tx.inputs;
  pw.input_membership_proofs = tx.proofs;
  pw.mutator_set_accumulator = tx.mutator_set;
  pw.kernel = tx.kernel();
  const RemovalRecordsIntegrityWitness witness = RemovalRecordsIntegrityWitness::from(pw);
  EXPECT_EQ(witness, tx.witness());
  const auto state = run(witness);
  ASSERT_TRUE(state.has_value()) << describe(state);
  EXPECT_EQ(state->public_output, witness.output());
}

// Each case changes one thing of a valid two-input transaction; the run fails with the id of
// the check that catches it.
TEST(RemovalRecordsIntegrityTest, TamperedWitnessesFailTheirCheck) {
  std::mt19937_64 rng(51300);
  // Leaves 2 and 9 of thirteen lie in the peaks of 8 and 4, so their paths have three and two
  // digests. The cases below depend on this choice.
  const Transaction valid = make_transaction(rng, random_utxos(rng, 2), 13, {2, 9});
  // The unchanged transaction must pass first; otherwise a failure below could come from the setup
  // and not from the one change.
  ASSERT_TRUE(run(valid.witness()).has_value());
  const Digest other = random_digest(rng);
  // The transaction is taken by value, so valid stays as it is for the other cases. The record is
  // replaced before witness() makes the kernel, which therefore commits to the altered record: the
  // leaf check passes and only the comparison of index sets can fail.
  const auto with_record_of = [&](Transaction tx, const Digest& sender_randomness,
                                  const Digest& receiver_preimage, uint64_t leaf_index) {
    tx.removal_records[1].absolute_indices = AbsoluteIndexSet::compute(
        tx.inputs.utxos[1].hash(), sender_randomness, receiver_preimage, leaf_index);
    return tx.witness();
  };
  const MsMembershipProof& p1 = valid.proofs[1];

  // The witness is a function so that it is built when its case runs. The lambdas capture by
  // reference and are called while valid, other and p1 are still in scope.
  struct Case {
    std::string name;
    std::function<RemovalRecordsIntegrityWitness()> witness;
    int64_t error_id;
  };
  const Case kCases[] = {
      {"a coinbase with inputs",
       [&] {
         // Set on the transaction, so the kernel's coinbase leaf agrees and the run gets as far as
         // the rule itself, where neither "no coinbase" nor "no inputs" holds and the sum is 0.
         Transaction tx = valid;
         tx.coinbase = NativeCurrencyAmount::coins(1);
         return tx.witness();
       },
       1'000'000},
      {"a removal record made from another leaf index",
       [&] {
         return with_record_of(valid, p1.sender_randomness, p1.receiver_preimage,
                               p1.aocl_leaf_index + 1);
       },
       1'000'001},
      {"a removal record made from another sender randomness",
       [&] { return with_record_of(valid, other, p1.receiver_preimage, p1.aocl_leaf_index); },
       1'000'001},
      {"a removal record made from another receiver preimage",
       [&] { return with_record_of(valid, p1.sender_randomness, other, p1.aocl_leaf_index); },
       1'000'001},
      {"a wrong leaf-index token (a sibling in the same peak)",
       [&] {
         // Leaf 2 becomes 3, its sibling. The path length stays the same, so the same digests are
         // read, but the lowest step joins the two nodes in the opposite order and ends in another
         // peak.
         RemovalRecordsIntegrityWitness w = valid.witness();
         w.membership_proofs[0].aocl_leaf_index ^= 1;
         return w;
       },
       10},
      {"a changed AOCL path digest",
       [&] {
         // Input 1 is leaf 9 in the peak of 4, so index 1 is the last digest of its path. Adding 1
         // to a single word is enough to change the computed peak.
         RemovalRecordsIntegrityWitness w = valid.witness();
         w.membership_proofs[1].aocl_membership_proof.authentication_path[1].values[3] +=
             BFieldElement(1);
         return w;
       },
       10},
      {"one removal record fewer than input UTXOs",
       [&] {
         // Removed before the kernel is made, so leaf 0 passes and the count comparison fails, 1
         // against 2, before the loop starts.
         Transaction tx = valid;
         tx.removal_records.pop_back();
         return tx.witness();
       },
       1'000'002},
      {"another active-window hash (leaf 6)",
       [&] {
         // This case and the next two edit the finished witness and leave the kernel's hash and
         // paths alone, so the Merkle verification of the leaf fails. Its id 2 is the same for all
         // three leaves; the case names tell which one is meant.
         RemovalRecordsIntegrityWitness w = valid.witness();
         w.swbfa_hash = other;
         return w;
       },
       2},
      {"removal records the kernel does not carry (leaf 0)",
       [&] {
         // The record stays well formed with one dictionary entry fewer, so the memory layout
         // check passes and the hash of the removal records is what differs.
         RemovalRecordsIntegrityWitness w = valid.witness();
         w.removal_records[0].target_chunks.dictionary.pop_back();
         return w;
       },
       2},
      {"a coinbase the kernel does not carry (leaf 4)",
       [&] {
         // The witness now has a coinbase as well as inputs, yet the expected id is 2 and not
         // 1000000, because the coinbase leaf is verified before the coinbase rule is applied.
         RemovalRecordsIntegrityWitness w = valid.witness();
         w.coinbase = NativeCurrencyAmount::coins(1);
         return w;
       },
       2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The error is read only after ASSERT_FALSE, since a run that halted has none. That assertion
    // ends the whole test, so later cases do not run after an unexpected halt.
    const auto state = run(c.witness());
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(failed_assertion_id(state.error()), std::optional<__int128>(c.error_id))
        << describe(state);
  }
}

// The walk's bound: a UTXO whose encoding is 2000000 words passes the memory's integrity check
// (indicators below 2^28), its AOCL membership and its index set, and fails the bound.
TEST(RemovalRecordsIntegrityTest, RefusesAUtxoOfTwoMillionWords) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "hashes two million words on the VM";
#endif
  std::mt19937_64 rng(2'000'000);
  Utxo big = random_utxo(rng);
  std::vector<BFieldElement>& state = big.coins.front().state;
  // Each added state element lengthens the encoding by one word, so the difference is exactly what
  // is needed: an encoding of 40 words would grow by 1999960. The bound is strict, which makes
  // 2000000 the smallest size refused; 1999999 would pass it.
  state.resize(state.size() + 2'000'000 - lumera::math::encode(big).size(), BFieldElement(7));
  ASSERT_EQ(lumera::math::encode(big).size(), 2'000'000u);
  // The removal record and the AOCL commitment are made from the enlarged UTXO, so the earlier
  // checks of the iteration agree with it and the size comparison at its end is the first to fail.
  const Transaction tx = make_transaction(rng, {big}, 3, {1});
  const auto result = run(tx.witness());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(failed_assertion_id(result.error()), std::optional<__int128>(1'000'003))
      << describe(result);
}

// Reviewed once against the program's templates (blocks A to D, MAIN, the loop, the static
// blocks, the field accesses) and frozen: any change of the code changes the digest that every
// transaction's proof names.
TEST(RemovalRecordsIntegrityTest, Listing) {
  const LibraryAndCode generated = RemovalRecordsIntegrity().library_and_code();
  // Each library body begins with its label, which std::get requires. Comparing the names in order
  // catches an import that was added, dropped or renamed, and shows it by name where the hash
  // would show only a difference.
  std::vector<std::string> labels;
  for (const auto& body : generated.library.all_external_dependencies()) {
    labels.push_back(std::get<LabelledInstruction::Label>(body.front().value).name);
  }
  EXPECT_EQ(
      labels,
      (std::vector<std::string>{
          "oasm_veltor_mutator_set_get_swbf_indices_new",
          "oasmlib_arithmetic_u128_safe_add",
          "oasmlib_arithmetic_u128_shift_left_static_12",
          "oasmlib_arithmetic_u128_shift_right_static_3",
          "oasmlib_arithmetic_u64_add",
          "oasmlib_arithmetic_u64_and",
          "oasmlib_arithmetic_u64_decr",
          "oasmlib_arithmetic_u64_log_2_floor",
          "oasmlib_arithmetic_u64_lt_preserve_args",
          "oasmlib_arithmetic_u64_popcount",
          "oasmlib_arithmetic_u64_pow2",
          "oasmlib_hashing_absorb_multiple",
          "oasmlib_hashing_absorb_multiple_static_size_49",
          "oasmlib_hashing_algebraic_hasher_hash_static_size_49",
          "oasmlib_hashing_algebraic_hasher_hash_varlen",
          "oasmlib_hashing_algebraic_hasher_sample_indices",
          "oasmlib_hashing_merkle_step_u64_index",
          "oasmlib_hashing_merkle_verify",
          "oasmlib_list_get_element___digest",
          "oasmlib_list_length",
          "oasmlib_list_new",
          "oasmlib_list_push___u32",
          "oasmlib_memory_dyn_malloc",
          "oasmlib_mmr_bag_peaks",
          "oasmlib_mmr_leaf_index_to_mt_index_and_peak_index",
          "oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack",
          "oasmlib_oasmobject_size_verifier_option_none",
          "oasmlib_oasmobject_size_verifier_option_some_branch___NativeCurrencyAmount",
          "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
          "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___RemovalRecord",
          "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
          "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___tuple_L_u64_tuple_"
          "L_MmrMembershipProof_Chunk_R_R",
          "oasmlib_structure_verify_nd_si_integrity___RemovalRecordsIntegrityWitnessMemory",
          "oasmlib_veltor_mutator_set_commit",
      }));
  // MAIN and the loop, then the library bodies in label order.
  std::vector<LabelledInstruction> expected = oasm_lib::assembly::parse(
      "read_io 5 hint txk_mast_hash = stack[0..5] push 0 hint witness = stack[0] dup 0 call "
      "oasmlib_structure_verify_nd_si_integrity___RemovalRecordsIntegrityWitnessMemory pop 1 "
      "dup 5 dup 5 dup 5 dup 5 dup 5 push 3 dup 6 push 0 push 0 push 0 push 0 push 1 push 0 "
      "push 0 push 0 push 0 push 0 divine 5 hash dup 10 addi 1 hint swbfi: Pointer = stack[0] "
      "call oasmlib_mmr_bag_peaks dup 15 read_mem 1 addi 2 hint swbfi: Pointer = stack[0] "
      "pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint aocl: Pointer = "
      "stack[0] call oasmlib_mmr_bag_peaks hash hash sponge_init sponge_absorb sponge_squeeze "
      "swap 5 pop 1 swap 5 pop 1 swap 5 pop 1 swap 5 pop 1 swap 5 pop 1 push 6 swap 6 pop 1 "
      "call oasmlib_hashing_merkle_verify dup 5 dup 5 dup 5 dup 5 dup 5 push 3 push 0 dup 7 "
      "read_mem 1 addi 2 hint swbfi: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 185 add read_mem 1 addi 2 hint aocl: Pointer = stack[0] pick 1 push 268435456 "
      "dup 1 lt assert error_id 185 add read_mem 1 addi 2 hint removal_records: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen call oasmlib_hashing_merkle_verify dup 5 "
      "dup 5 dup 5 dup 5 dup 5 push 3 push 4 dup 7 read_mem 1 addi 2 hint swbfi: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 add read_mem 1 addi 2 hint "
      "aocl: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 add "
      "read_mem 1 addi 2 hint removal_records: Pointer = stack[0] pick 1 push 268435456 dup 1 "
      "lt assert error_id 185 add read_mem 1 addi 2 hint coinbase: Pointer = stack[0] pick 1 "
      "push 268435456 dup 1 lt assert error_id 185 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen call oasmlib_hashing_merkle_verify dup 0 "
      "read_mem 1 addi 2 hint swbfi: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 184 add read_mem 1 addi 2 hint aocl: Pointer = stack[0] pick 1 push 268435456 "
      "dup 1 lt assert error_id 184 add read_mem 1 addi 2 hint removal_records: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint coinbase: "
      "Pointer = stack[0] read_mem 1 pop 1 push 0 eq dup 1 read_mem 1 addi 2 hint swbfi: "
      "Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add read_mem 1 "
      "addi 2 hint aocl: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id "
      "184 add read_mem 1 addi 2 hint removal_records: Pointer = stack[0] pick 1 push "
      "268435456 dup 1 lt assert error_id 184 add read_mem 1 addi 2 hint coinbase: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint "
      "input_utxos: Pointer = stack[0] addi 4 hint utxos: Pointer = stack[0] read_mem 1 pop 1 "
      "push 0 eq add pop_count assert error_id 1000000 dup 0 read_mem 1 addi 2 hint swbfi: "
      "Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint "
      "aocl: Pointer = stack[0] hint aocl = stack[0] dup 1 read_mem 1 addi 2 hint swbfi: "
      "Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add read_mem 1 "
      "addi 2 hint aocl: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id "
      "184 add read_mem 1 addi 2 hint removal_records: Pointer = stack[0] pick 1 push "
      "268435456 dup 1 lt assert error_id 184 add read_mem 1 addi 2 hint coinbase: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint "
      "input_utxos: Pointer = stack[0] addi 4 hint utxos: Pointer = stack[0] read_mem 1 addi "
      "2 push 0 swap 1 dup 4 read_mem 1 addi 2 hint swbfi: Pointer = stack[0] pick 1 push "
      "268435456 dup 1 lt assert error_id 184 add read_mem 1 addi 2 hint aocl: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint "
      "removal_records: Pointer = stack[0] read_mem 1 addi 2 swap 1 dup 4 eq assert error_id "
      "1000002 swap 4 hint aocl = stack[0] hint utxos_i_si = stack[1] hint i = stack[2] hint "
      "num_utxos = stack[3] hint removal_records_i_si = stack[4] call for_all_utxos pick 1 "
      "place 4 pop 4 dup 1 place 7 swap 1 read_mem 1 addi 2 hint swbfi: Pointer = stack[0] "
      "pick 1 push 268435456 dup 1 lt assert error_id 185 add read_mem 1 addi 2 hint aocl: "
      "Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 add read_mem 1 "
      "addi 2 hint removal_records: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 185 add read_mem 1 addi 2 hint coinbase: Pointer = stack[0] pick 1 push "
      "268435456 dup 1 lt assert error_id 185 add read_mem 1 addi 2 hint input_utxos: Pointer "
      "= stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 dup 1 addi 3 read_mem 1 "
      "addi 2 hint utxos: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id "
      "185 add pick 3 eq assert error_id 1000004 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen write_io 5 pop 5 pop 1 halt "
      "for_all_utxos: dup 3 dup 3 eq skiz return dup 1 read_mem 1 addi 2 swap 1 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen hint utxo_hash = stack[0..5] push -18 "
      "write_mem 5 pop 1 divine 2 push -3 write_mem 2 pop 1 divine 5 push -8 write_mem 5 pop "
      "1 divine 5 push -13 write_mem 5 pop 1 dup 0 addi 1 hint peaks: Pointer = stack[0] push "
      "0 push 0 push 0 push 0 push 0 push -4 read_mem 5 pop 1 hash push -9 read_mem 5 pop 1 "
      "push -14 read_mem 5 pop 1 call oasmlib_veltor_mutator_set_commit dup 6 read_mem 1 addi "
      "2 hint peaks: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 "
      "add hint leaf_count: Pointer = stack[0] addi 1 read_mem 2 pop 1 push -2 read_mem 2 pop "
      "1 call oasmlib_mmr_verify_from_secret_in_leaf_index_on_stack push -2 read_mem 2 pop 1 "
      "push -4 read_mem 5 pop 1 push -9 read_mem 5 pop 1 push -14 read_mem 5 pop 1 call "
      "oasm_veltor_mutator_set_get_swbf_indices_new call "
      "oasmlib_hashing_algebraic_hasher_hash_static_size_49 pop 1 dup 9 addi 1 read_mem 1 "
      "addi 2 hint target_chunks: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 184 add hint absolute_indices: Pointer = stack[0] call "
      "oasmlib_hashing_algebraic_hasher_hash_static_size_49 pop 1 swap 6 eq swap 6 eq swap 6 "
      "eq swap 6 eq swap 2 eq mul mul mul mul assert error_id 1000001 swap 1 read_mem 1 push "
      "2000000 dup 2 lt assert error_id 1000003 addi 2 add swap 1 swap 2 addi 1 swap 2 swap 4 "
      "read_mem 1 push 2000000 dup 2 lt assert error_id 1000003 addi 2 add swap 4 recurse");
  // These bodies come from the generated library itself, so the text comparison below pins only
  // the main code, the loop and the order of linking. A changed instruction inside an imported
  // body would pass it and shows up in the hash instead.
  for (const auto& body : generated.library.all_external_dependencies()) {
    expected.insert(expected.end(), body.begin(), body.end());
  }
  // Both sides are rendered to text, so a mismatch is reported as readable assembly.
  EXPECT_EQ(oasm_lib::assembly::render(generated.code), oasm_lib::assembly::render(expected));
  size_t instructions = 0;
  // The comparison yields a bool, which adds 1 for each item whose index() is 0 and nothing for
  // the others.
  for (const LabelledInstruction& item : generated.code) instructions += item.index() == 0;
  EXPECT_EQ(instructions, 2354u);
  // Covers the imported bodies too. When the code is changed on purpose, this value changes along
  // with the listing above, and proofs made for the former program no longer belong to the new
  // one.
  EXPECT_EQ(Program(generated.code).hash().to_hex(),
            "b84941d9801d162180b8f8cf1742b7e5efa5e7707dca06ffff807b9208cc0be93100eb13f867ce22");
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity
