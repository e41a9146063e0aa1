/*
 * Runs the KernelToOutputs program on small hand-made witnesses and compares its output, or the
 * assertion it stops at, with what the host computes. witness_with builds a witness whose kernel
 * agrees with its outputs, a test may then change one part, and run_witness reduces the run to an
 * Outcome. A frozen listing and a program digest pin the generated code itself. The order of
 * checks in the program decides which id a broken witness yields: the number of receiver digests,
 * then each UTXO's size inside the commitment loop, then the Merkle proof.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"

namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs {
namespace {

using oasm_lib::traits::basic_snippet::failed_assertion_id;
using orvik_isa::instruction::InstructionError;
using proof_abstractions::oasm::boundary::run;
using util_types::mutator_set::commit;
using Words = std::vector<BFieldElement>;

// Stops the build if the witness type no longer satisfies the concept.
static_assert(proof_abstractions::SecretWitness<KernelToOutputsWitness>);

// Fills a digest with consecutive numbers: digest_of(200) holds 200 to 204. Bases at least 5 apart
// share no word.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

// n outputs with distinct lock scripts, coins and digests; the kernel commits to them.
KernelToOutputsWitness witness_with(size_t n, size_t state_size = 4) {
  KernelToOutputsWitness w;
  w.output_utxos.salt = {BFieldElement(3), BFieldElement(1), BFieldElement(4)};
  // Bases step by 10 per output and by 100 per kind, so the digests stay distinct up to n = 10; at
  // i = 10 the coin's digest would be digest_of(200), which is already the first lock script's.
  for (size_t i = 0; i < n; ++i) {
    Coin coin{digest_of(100 + 10 * i), Words(state_size, BFieldElement(i + 1))};
    w.output_utxos.utxos.push_back({digest_of(200 + 10 * i), {coin}});
    w.sender_randomnesses.push_back(digest_of(300 + 10 * i));
    w.receiver_digests.push_back(digest_of(400 + 10 * i));
    // Commits to the entries just pushed for this i, so it must follow the three pushes. A later
    // change to a UTXO, a randomness or a receiver digest leaves this commitment stale unless the
    // test makes it again.
    w.kernel.outputs.push_back(commit(w.output_utxos.utxos.back().hash(),
                                      w.sender_randomnesses.back(), w.receiver_digests.back()));
  }
  w.kernel.fee.units = 2;
  w.kernel.timestamp.millis = BFieldElement(1'700'000'000'000);
  return w;
}

// The run's output, or the failed assertion's id (0 for an assertion without one); any other
// error fails the test.
struct Outcome {
  std::optional<Words> output;
  std::optional<__int128> error_id;
};

// Takes program, public input and secret input from the witness at call time, so a change made
// before the call reaches all three.
Outcome run_witness(const KernelToOutputsWitness& w) {
  auto result = run(w.program(), w.standard_input(), w.nondeterminism());
  if (result.has_value()) return {std::move(*result), std::nullopt};
  // Accepts both assertion kinds. EXPECT is needed because gtest's ASSERT macros return void and
  // do not compile in a function with a result; after a failure here the function still returns an
  // id.
  EXPECT_TRUE(result.error().source.holds<InstructionError::AssertionFailed>() ||
              result.error().source.holds<InstructionError::VectorAssertionFailed>())
      << result.error().source;
  return {std::nullopt, failed_assertion_id(result.error()).value_or(0)};
}

// Pins the own instructions, the labels of the library snippets and the hash of the whole program.
// In the listing the commitments are hashed as 5n + 1 words, length word included: 16 words for
// three outputs.
TEST(KernelToOutputsTest, ListingIsFrozen) {
  const LibraryAndCode generated = KernelToOutputs().library_and_code();
  // The own code, reviewed once against the program's template and block tables; frozen.
  std::vector<LabelledInstruction> expected = oasm_lib::assembly::parse(
      "read_io 5 push 0 dup 0 call "
      "oasmlib_structure_verify_nd_si_integrity___KernelToOutputsWitnessMemory pop 1 dup 0 "
      "read_mem 1 addi 2 hint receiver_digests: Pointer = stack[0] pick 1 push 268435456 dup 1 "
      "lt assert error_id 184 add read_mem 1 addi 2 hint sender_randomnesses: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add addi 1 hint "
      "output_utxos: Pointer = stack[0] dup 0 addi 4 hint utxos: Pointer = stack[0] addi 1 dup "
      "2 read_mem 1 addi 2 hint receiver_digests: Pointer = stack[0] pick 1 push 268435456 dup "
      "1 lt assert error_id 184 add addi 1 hint sender_randomnesses: Pointer = stack[0] dup 3 "
      "addi 1 hint receiver_digests: Pointer = stack[0] read_mem 1 addi 6 swap 1 dup 0 dup 5 "
      "addi 4 hint utxos: Pointer = stack[0] read_mem 1 pop 1 dup 1 eq assert error_id 1000272 "
      "call oasmlib_list_new write_mem 1 swap 1 push 0 dup 5 place 6 call "
      "kernel_to_outputs_calculate_canonical_commitments pop 1 push -5 mul addi -1 add dup 0 "
      "read_mem 1 pop 1 push 5 mul addi 1 call oasmlib_hashing_algebraic_hasher_hash_varlen dup "
      "15 dup 15 dup 15 dup 15 dup 15 push 3 push 1 dup 11 dup 11 dup 11 dup 11 dup 11 call "
      "oasmlib_hashing_merkle_verify pop 5 pop 2 swap 1 push -1 mul add addi 5 swap 1 addi -1 "
      "read_mem 1 place 2 dup 1 eq assert error_id 1000271 swap 1 addi 2 swap 1 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen write_io 5 pop 5 pop 1 halt "
      "kernel_to_outputs_calculate_canonical_commitments: dup 1 dup 1 eq skiz return dup 3 "
      "read_mem 5 addi 10 swap 9 pop 1 dup 9 dup 6 call oasmlib_list_get_element___digest dup "
      "15 read_mem 1 addi 2 swap 1 call oasmlib_hashing_algebraic_hasher_hash_varlen call "
      "oasmlib_veltor_mutator_set_commit dup 7 write_mem 5 swap 3 pop 1 dup 5 read_mem 1 push "
      "2000000 dup 2 lt assert error_id 1000270 addi 2 add swap 6 pop 1 addi 1 recurse");
  std::vector<std::string> labels;
  // Appends the library bodies behind the own code, in the library's order. Each body has to start
  // with its label, or std::get throws.
  for (const auto& body : generated.library.all_external_dependencies()) {
    expected.insert(expected.end(), body.begin(), body.end());
    labels.push_back(std::get<LabelledInstruction::Label>(body.front().value).name);
  }
  // The bodies come from the generated library itself, so this comparison does not notice a change
  // inside a snippet; the digest below does.
  EXPECT_EQ(generated.code, expected);
  // Includes snippets that the own code does not call by name, such as the list length and the
  // allocator.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "oasmlib_hashing_absorb_multiple",
                        "oasmlib_hashing_algebraic_hasher_hash_varlen",
                        "oasmlib_hashing_merkle_verify",
                        "oasmlib_list_get_element___digest",
                        "oasmlib_list_length",
                        "oasmlib_list_new",
                        "oasmlib_memory_dyn_malloc",
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
                        "oasmlib_structure_verify_nd_si_integrity___KernelToOutputsWitnessMemory",
                        "oasmlib_veltor_mutator_set_commit",
                    }));
  // Any change of the code changes this digest.
  EXPECT_EQ(KernelToOutputsWitness{}.program().hash().to_hex(),
            "47394154b1a324cfbd65d74d10cd0adaaae5fcf2ce186167ff75ad248328a2aea57090bb1d4c7063");
}

TEST(KernelToOutputsTest, OutputsTheHashOfTheSaltedOutputs) {
  // With zero outputs the loop's first comparison, counter against count, already returns, so no
  // UTXO is read.
  for (size_t n : {0, 1, 3}) {
    SCOPED_TRACE(n);
    const KernelToOutputsWitness w = witness_with(n);
    const Outcome outcome = run_witness(w);
    // Without an output the error id is set, so it can be read here. The cast is there because
    // standard streams have no operator for __int128.
    ASSERT_TRUE(outcome.output.has_value()) << static_cast<int64_t>(*outcome.error_id);
    EXPECT_EQ(*outcome.output, w.output());
    const Digest h = w.output_utxos.hash();
    // Checks the host's output against the hash as well, so that program and host cannot pass by
    // sharing a wrong value.
    EXPECT_EQ(w.output(), Words(h.values.begin(), h.values.end()));
    const Digest k = w.kernel.mast_hash();
    // The input carries the MAST hash from last word to first, the output above its hash from
    // first to last.
    EXPECT_EQ(w.standard_input(), Words(k.values.rbegin(), k.values.rend()));
  }
}

TEST(KernelToOutputsTest, RejectsOutputsTheKernelDoesNotCommitTo) {
  // The Merkle verifier's id for a computed root that differs from the kernel's MAST hash.
  constexpr __int128 kMerkleRootMismatch = 2;
  // The lambdas capture nothing, so a plain function pointer holds them. Id 0 already stands for
  // an assertion without an id, which leaves -1 free for success.
  struct Case {
    std::string name;
    void (*change)(KernelToOutputsWitness&);
    __int128 error_id;  // -1: the run succeeds
  };
  // The salt is no argument of commit, so changing it alters the output hash but no commitment.
  // The swaps rely on the fixture's distinct digests: equal ones would leave the root as it was.
  const Case kCases[] = {
      // The count check comes before any commitment: the kernel still matches.
      {"a receiver digest too few",
       [](KernelToOutputsWitness& w) { w.receiver_digests.pop_back(); }, 1'000'272},
      {"a receiver digest too many",
       [](KernelToOutputsWitness& w) { w.receiver_digests.push_back(digest_of(9)); }, 1'000'272},
      {"two receiver digests swapped",
       [](KernelToOutputsWitness& w) { std::swap(w.receiver_digests[0], w.receiver_digests[2]); },
       kMerkleRootMismatch},
      {"another sender randomness",
       [](KernelToOutputsWitness& w) { w.sender_randomnesses[1] = digest_of(9); },
       kMerkleRootMismatch},
      {"another salt",
       [](KernelToOutputsWitness& w) { w.output_utxos.salt[0] += BFieldElement(1); }, -1},
      {"the kernel's outputs in another order",
       [](KernelToOutputsWitness& w) { std::swap(w.kernel.outputs[0], w.kernel.outputs[1]); },
       kMerkleRootMismatch},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new witness per case keeps changes from adding up; three outputs are needed because one
    // swap reaches index 2.
    KernelToOutputsWitness w = witness_with(3);
    c.change(w);
    const Outcome outcome = run_witness(w);
    if (c.error_id < 0) {
      // Not a fault of the kernel's outputs: the run succeeds and outputs the new hash.
      EXPECT_EQ(outcome.output, w.output());
    } else {
      // An unexpected success leaves error_id empty, which equals no id, so it fails here too.
      EXPECT_EQ(outcome.error_id, c.error_id);
    }
  }
}

TEST(KernelToOutputsTest, UtxoSizeBound) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "a run over two million words of memory";
#endif
  // One coin whose state makes the second UTXO's encoding exactly the bound.
  KernelToOutputsWitness w = witness_with(2, kMaxUtxoSize - 15);
  // Shrinks the first UTXO again, so the loop completes one round and meets the bound in the
  // second.
  w.output_utxos.utxos[0].coins[0].state.resize(4);
  // The smaller state changed the UTXO's hash; a new commitment leaves the size as the one thing
  // wrong.
  w.kernel.outputs[0] =
      commit(w.output_utxos.utxos[0].hash(), w.sender_randomnesses[0], w.receiver_digests[0]);
  // Confirms that the encoding takes 15 words besides the state; if the layout changes, this stops
  // the test before it probes the wrong size.
  ASSERT_EQ(encode_utxo(w.output_utxos.utxos[1]).size(), kMaxUtxoSize);
  // The listing asserts size < 2000000, so a size equal to the bound fails already, inside the
  // loop and before the Merkle proof.
  EXPECT_EQ(run_witness(w).error_id, 1'000'270);
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs
