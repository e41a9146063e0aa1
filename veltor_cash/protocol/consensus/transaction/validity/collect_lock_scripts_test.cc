/*
 * Checks the generated program in two ways: its instruction listing, imported labels and digest
 * are frozen, and it is run in the VM on small witnesses. The helpers build UTXOs from integers,
 * and run_on reduces a run to either its output or the id of the failed assertion. Memory and
 * public input are passed to run_on separately from the claimed witness, which lets a test alter
 * one and leave the other as it was.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts {
namespace {

using oasm_lib::traits::basic_snippet::failed_assertion_id;
using orvik_isa::instruction::InstructionError;
using proof_abstractions::oasm::boundary::run;
using Words = std::vector<BFieldElement>;

// A witness type that stops meeting the concept breaks the build here, before any test runs.
static_assert(proof_abstractions::SecretWitness<CollectLockScriptsWitness>);

Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

Utxo utxo_with(uint64_t lock, std::vector<Coin> coins) {
  return {digest_of(lock), std::move(coins)};
}

// The salt is fixed, so equal inputs give the same hash in each run.
SaltedUtxos salted(std::vector<Utxo> utxos) {
  return {std::move(utxos), {BFieldElement(7), BFieldElement(8), BFieldElement(9)}};
}

TEST(CollectLockScriptsTest, ListingIsFrozen) {
  const LibraryAndCode generated = CollectLockScripts().library_and_code();
  // The own code, reviewed once against the program's template and block table; frozen.
  std::vector<LabelledInstruction> expected = oasm_lib::assembly::parse(
      "push 0 dup 0 call oasmlib_structure_verify_nd_si_integrity___CollectLockScriptsWitness "
      "dup 1 read_mem 1 addi 2 hint salted_input_utxos: Pointer = stack[0] pick 1 "
      "push 268435456 dup 1 lt assert error_id 185 "
      "dup 1 swap 1 call oasmlib_hashing_algebraic_hasher_hash_varlen read_io 5 "
      "swap 6 eq swap 6 eq swap 6 eq swap 6 eq swap 2 eq mul mul mul mul assert "
      "addi 4 hint utxos: Pointer = stack[0] "
      "read_mem 1 addi 2 push 0 swap 1 "
      "call veltor_consensus_transaction_collect_lock_scripts_write_all_lock_script_digests "
      "pop 5 halt "
      "veltor_consensus_transaction_collect_lock_scripts_write_all_lock_script_digests: "
      "dup 2 dup 2 eq skiz return dup 0 addi 1 "
      "read_mem 1 addi 2 hint coins: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 184 add hint lock_script_hash: Pointer = stack[0] "
      "addi 4 read_mem 5 pop 1 write_io 5 read_mem 1 addi 2 push 2000000 dup 2 lt assert "
      "error_id 1000260 add swap 1 addi 1 swap 1 recurse");
  // The generated code is the program's own part followed by the imported bodies in library order.
  // Those bodies are copied from the library under test, so comparing the code does not freeze
  // their text; the label list fixes which ones are present, and the digest below covers the
  // contents. Each body must begin with its label, or std::get throws.
  std::vector<std::string> labels;
  for (const auto& body : generated.library.all_external_dependencies()) {
    expected.insert(expected.end(), body.begin(), body.end());
    labels.push_back(std::get<LabelledInstruction::Label>(body.front().value).name);
  }
  EXPECT_EQ(generated.code, expected);
  EXPECT_EQ(labels,
            (std::vector<std::string>{
                "oasmlib_hashing_absorb_multiple", "oasmlib_hashing_algebraic_hasher_hash_varlen",
                "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
                "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
                "oasmlib_structure_verify_nd_si_integrity___CollectLockScriptsWitness"}));
  // The program does not depend on the witness, so an empty one yields the same code.
  const auto program = CollectLockScriptsWitness{}.program();
  EXPECT_EQ(program, proof_abstractions::oasm::program::program(CollectLockScripts()));
  // Any change of the code changes this digest.
  EXPECT_EQ(program.hash().to_hex(),
            "7b608d9bbe5b5dc9f3f25af57ebb5a26302e404d0485d8b87abe74d9b339921493922b685efad062");
}

// The run's output, or the failed assertion's id (0 for an assertion without one); any other
// error fails the test.
struct Outcome {
  // One of the two fields is set: this one after a run that halts normally, error_id after a
  // failure.
  std::optional<Words> output;
  std::optional<__int128> error_id;
};

// Runs the claimed witness's program on the memory in nd. Without an explicit standard_input the
// claimed witness supplies it, so a changed nd is checked against the unchanged hash.
Outcome run_on(const CollectLockScriptsWitness& claimed, orvik_vm::vm::NonDeterminism nd,
               std::optional<Words> standard_input = std::nullopt) {
  auto result =
      run(claimed.program(), standard_input.value_or(claimed.standard_input()), std::move(nd));
  if (result.has_value()) return {std::move(*result), std::nullopt};
  // Not fatal: another kind of error is recorded as a test failure, and the function still returns
  // an outcome.
  EXPECT_TRUE(result.error().source.holds<InstructionError::AssertionFailed>())
      << result.error().source;
  return {std::nullopt, failed_assertion_id(result.error()).value_or(0)};
}

Coin coin_of(uint64_t type_script, size_t state_size) {
  return {digest_of(type_script), Words(state_size, BFieldElement(5))};
}

TEST(CollectLockScriptsTest, OutputsTheInputsLockScriptHashesInOrder) {
  struct Case {
    std::string name;
    std::vector<Utxo> inputs;
  };
  // Without inputs the loop returns at its first comparison, 0 == 0, and nothing is written. The
  // third row mixes coin counts and state sizes, so the step from one UTXO to the next differs
  // each time.
  const Case kCases[] = {
      {"no inputs", {}},
      {"one input", {utxo_with(10, {coin_of(100, 4)})}},
      {"three inputs, two with the same lock script",
       {utxo_with(10, {coin_of(100, 4), coin_of(110, 1)}), utxo_with(20, {}),
        utxo_with(10, {coin_of(100, 0)})}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CollectLockScriptsWitness w{salted(c.inputs)};
    const Outcome outcome = run_on(w, w.nondeterminism());
    // error_id is read only if the assertion fails, and then it is set. The cast is there because
    // a 128-bit integer has no standard stream output.
    ASSERT_TRUE(outcome.output.has_value()) << static_cast<int64_t>(*outcome.error_id);
    const Words expected = w.output();
    EXPECT_EQ(*outcome.output, expected);
    // Guards the slices below, which assume five elements per input.
    ASSERT_EQ(expected.size(), Digest::kLen * c.inputs.size());
    // Compares output() with the inputs themselves; otherwise the program would only be checked
    // against the witness's own method.
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(
          Words(expected.begin() + Digest::kLen * i, expected.begin() + Digest::kLen * (i + 1)),
          Words(c.inputs[i].lock_script_hash.values.begin(),
                c.inputs[i].lock_script_hash.values.end()));
    }
  }
}

TEST(CollectLockScriptsTest, RejectsAStoredWitnessThatIsNotTheClaimedOne) {
  const CollectLockScriptsWitness w{
      salted({utxo_with(10, {coin_of(100, 4)}), utxo_with(20, {coin_of(100, 4)})})};
  // The salt is the first stored word behind the record's and the field's size indicators.
  orvik_vm::vm::NonDeterminism other_salt = w.nondeterminism();
  // Turns the first salt element from 7 into 8. The size indicators stay intact, so the record
  // keeps its shape and only its hash is different.
  other_salt.ram[BFieldElement(1)] += BFieldElement(1);
  EXPECT_EQ(run_on(w, other_salt).error_id, 0);
  // The hash in natural element order instead of reversed.
  const Digest h = w.salted_input_utxos.hash();
  // The memory is correct here; the order of the public input alone makes the comparison fail. Id
  // 0 stands for the plain assert behind it.
  EXPECT_EQ(run_on(w, w.nondeterminism(), Words(h.values.begin(), h.values.end())).error_id, 0);
}

// A UTXO's size indicator right at the bound, with a record that really has that size: one
// coin whose state makes the UTXO's encoding `size` words long.
TEST(CollectLockScriptsTest, UtxoSizeBound) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "two runs over two million words of memory";
#endif
  // Utxo = [coin list length, count, coin length, state length, state, type script hash,
  // lock script hash].
  constexpr size_t kOverhead = 15;
  struct Case {
    size_t utxo_size;
    std::optional<__int128> error_id;
  };
  // The bound is exclusive: 1999999 passes and 2000000 fails.
  const Case kCases[] = {{kMaxUtxoSize - 1, std::nullopt}, {kMaxUtxoSize, 1'000'260}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utxo_size);
    // For 1999999 words the state has 1999984 elements. The coin is then 7 longer, 1999991, and
    // the coin list 2 more, 1999993; its length word and the lock hash add 1 + 5 to reach 1999999.
    const Utxo big = utxo_with(10, {coin_of(100, c.utxo_size - kOverhead)});
    ASSERT_EQ(encode_utxo(big).size(), c.utxo_size);
    // The small UTXO comes first, so the loop must step over it correctly to find the large one's
    // size indicator.
    const CollectLockScriptsWitness w{salted({utxo_with(20, {}), big})};
    const Outcome outcome = run_on(w, w.nondeterminism());
    EXPECT_EQ(outcome.error_id, c.error_id);
    // A failed run has no output to compare, even though the loop writes a UTXO's hash before it
    // checks that UTXO's size.
    if (!c.error_id) {
      EXPECT_EQ(outcome.output, w.output());
    }
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts
