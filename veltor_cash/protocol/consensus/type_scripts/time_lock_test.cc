/*
 * Checks the generated program as a listing, as a frozen digest and by running it on small
 * transactions. Most runs go through accepts, which builds an eight-leaf kernel tree by hand and
 * can place inputs in RAM that differ from the ones whose hash is claimed. accepts_with_kernel
 * instead takes the root, path and secret input from the kernel and witness code, so it also
 * covers TimeLockWitness. The last test looks at the witness data alone, without a run.
 */
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"

namespace veltor_cash::protocol::consensus::type_scripts::time_lock {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Tip5;
using orvik_isa::instruction::InstructionError;
using proof_abstractions::oasm::boundary::run;
using proof_abstractions::oasm::boundary::type_script_standard_input;
using proof_abstractions::oasm::program::program;
using transaction::Coin;
using transaction::SaltedUtxos;
using transaction::Utxo;

// Expects a non-empty body that opens with a label; std::get throws if the first item is of
// another kind.
std::string label_of(const std::vector<LabelledInstruction>& body) {
  return std::get<LabelledInstruction::Label>(body.front().value).name;
}

TEST(TimeLockTest, ListingStartsWithTheEntryThenTheLinkedLibrary) {
  const LibraryAndCode generated = TimeLock().library_and_code();
  std::vector<std::string> labels;
  for (const auto& body : generated.library.all_external_dependencies()) {
    labels.push_back(label_of(body));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
                        "oasmlib_structure_verify_nd_si_integrity___SaltedUtxos"}));
  // call main, halt, then the bodies exactly as the library holds them, then main.
  std::vector<LabelledInstruction> expected = oasm_lib::assembly::parse("call main halt");
  for (const auto& body : generated.library.all_external_dependencies()) {
    expected.insert(expected.end(), body.begin(), body.end());
  }
  // The strict comparison protects both lines below: the prefix copy needs expected.size() items,
  // and the check for main needs one more after them.
  ASSERT_GT(generated.code.size(), expected.size());
  EXPECT_EQ(std::vector<LabelledInstruction>(generated.code.begin(),
                                             generated.code.begin() + expected.size()),
            expected);
  EXPECT_EQ(label_of({generated.code[expected.size()]}), "main");
  size_t instructions = 0;
  // Index 0 is the alternative that holds real instructions, so labels and other items of the
  // listing add nothing to the count.
  for (const LabelledInstruction& item : generated.code) instructions += item.index() == 0;
  // call main, halt; the integrity body, the Coin and Utxo loops; the 432 of the fixed blocks.
  EXPECT_EQ(instructions, 2 + 33 + 52 + 51 + 432);
}

TEST(TimeLockTest, DigestIsFrozenAndCachedAcrossThreads) {
  // Frozen after reviewing the listing against its template: any change of the code changes
  // this digest and every time-lock coin with it.
  const Digest expected = program(TimeLock()).hash();
  // Recomputes the digest from the encoded program words, so that hash() is checked against the
  // plain hash of the program and not just against itself.
  EXPECT_EQ(expected, Tip5::hash_varlen(program(TimeLock()).to_bwords()));
  EXPECT_EQ(expected.to_hex(),
            "4b4d251947a07f9f2c016c1c271c04ce41013ff50031bd42854919be6e0e4849ebf931e856b542ad");
  std::vector<Digest> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    // Each thread writes only its own slot, so no lock is needed. The index is captured by value
    // because the loop goes on changing t while the threads run.
    threads.emplace_back([&seen, t] { seen[t] = TimeLock::hash(); });
  }
  for (std::thread& t : threads) t.join();
  for (const Digest& d : seen) EXPECT_EQ(d, expected);
}

// A transaction for TimeLock: the kernel MAST with the timestamp at leaf 5, the salted inputs
// and outputs.
struct Fixture {
  // Large enough to have a non-zero high half (395 after division by 4294967296), so the program's
  // comparison needs both halves. The dates one below and one above share that high half and are
  // decided by the low one.
  uint64_t timestamp = 1'700'000'000'000;
  SaltedUtxos inputs;
  SaltedUtxos outputs;

  std::vector<BFieldElement> encoded_inputs() const {
    return transaction::encode_salted_utxos(inputs);
  }
};

// Gives five consecutive values, for example 100 to 104 for base 100. Bases at least five apart
// therefore share no element.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

// Its hash differs from TimeLock's, so the program skips it without looking at its state. The
// four-element state would fail the length check if it were treated as a time lock.
Coin native_coin() {
  return {digest_of(100), {BFieldElement(1), BFieldElement(0), BFieldElement(0), BFieldElement(0)}};
}
// Takes the whole state so that tests can also build coins with no element or with two.
Coin time_lock_coin(std::vector<BFieldElement> state) {
  return {TimeLock::hash(), std::move(state)};
}

// Runs TimeLock on the fixture; `ram_inputs` is what lies in memory (the claimed hash is always
// that of fixture.inputs). True on halt; false on a failed assertion; other errors fail the test.
bool accepts(const Fixture& f, const SaltedUtxos& ram_inputs) {
  std::vector<Digest> leaves;
  // Eight leaves give the height of 3 that the program has built in. The other leaves are mere
  // fillers, which the program sees only through the path and the root.
  for (uint64_t i = 0; i < 8; ++i) leaves.push_back(digest_of(1000 + 10 * i));
  // The leaf is the hash of a one-element sequence, matching the program, which stores the
  // timestamp with length 1 and hashes that single word.
  leaves[5] = Tip5::hash_varlen(std::vector<BFieldElement>{BFieldElement(f.timestamp)});
  const auto tree = lumera::util_types::merkle_tree::MerkleTree::sequential_new(leaves);
  EXPECT_TRUE(tree.has_value());
  // Leaf 5 is node 8 + 5 = 13, and the program climbs 13, 6, 3, 1. The path therefore holds the
  // three siblings: nodes 12, 7 and 2.
  const auto path = tree->authentication_structure(std::vector<size_t>{5});
  EXPECT_TRUE(path.has_value());

  // RAM comes from ram_inputs while standard input below carries the hash of f.inputs. Passing two
  // different values imitates a prover who shows other inputs than the claimed ones.
  const std::vector<BFieldElement> words = transaction::encode_salted_utxos(ram_inputs);
  orvik_vm::vm::NonDeterminism nd;
  nd.individual_tokens = {BFieldElement(f.timestamp), BFieldElement(0),
                          BFieldElement(words.size())};
  nd.digests = *path;
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
  const auto output =
      run(program(TimeLock()),
          type_script_standard_input(tree->root(), f.inputs.hash(), f.outputs.hash()), nd);
  if (output.has_value()) {
    EXPECT_TRUE(output->empty());
    return true;
  }
  // A plain assert yields the first kind of error, and a Merkle root mismatch yields the second.
  // Any other error would mean that the run broke down instead of refusing the inputs.
  EXPECT_TRUE(output.error().source.holds<InstructionError::AssertionFailed>() ||
              output.error().source.holds<InstructionError::VectorAssertionFailed>())
      << output.error().source;
  return false;
}

TEST(TimeLockTest, AcceptsExactlyReleasedInputs) {
  const uint64_t t = Fixture().timestamp;
  const BFieldElement salt[3] = {BFieldElement(7), BFieldElement(8), BFieldElement(9)};
  // The first UTXO holds only a native coin, so the outer loop has to move on to the second UTXO
  // before it meets the coins under test.
  const auto inputs_with = [&](std::vector<Coin> coins) {
    return SaltedUtxos{{Utxo{digest_of(200), {native_coin()}}, Utxo{digest_of(300), coins}},
                       {salt[0], salt[1], salt[2]}};
  };
  struct Case {
    std::string name;
    std::vector<Coin> second_utxo_coins;
    bool accepted;
  };
  // The date cases lie on both sides of the strict bound: t - 1 passes, while t and t + 1 fail.
  // The two-element case uses t - 1 as its first element, so only the state length can cause its
  // refusal.
  const Case kCases[] = {
      {"no time lock", {native_coin()}, true},
      {"no coins", {}, true},
      {"released a millisecond before",
       {native_coin(), time_lock_coin({BFieldElement(t - 1)})},
       true},
      {"released long before", {time_lock_coin({BFieldElement(0)})}, true},
      {"release date equals the timestamp",
       {native_coin(), time_lock_coin({BFieldElement(t)})},
       false},
      {"release date after the timestamp", {time_lock_coin({BFieldElement(t + 1)})}, false},
      {"empty time-lock state", {time_lock_coin({})}, false},
      {"two-element time-lock state",
       {time_lock_coin({BFieldElement(t - 1), BFieldElement(0)})},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.inputs = inputs_with(c.second_utxo_coins);
    EXPECT_EQ(accepts(f, f.inputs), c.accepted);
  }
}

TEST(TimeLockTest, OutputsAreNotConstrained) {
  Fixture f;
  f.inputs = SaltedUtxos{{Utxo{digest_of(200), {native_coin()}}}, {}};
  // This lock would be refused as an input, since its date is 1000 ms after the timestamp. As an
  // output it has no effect, because the program reads the output hash but never the output coins.
  f.outputs = SaltedUtxos{
      {Utxo{digest_of(300), {time_lock_coin({BFieldElement(f.timestamp + 1000)})}}}, {}};
  EXPECT_TRUE(accepts(f, f.inputs));
}

TEST(TimeLockTest, RefusesInputsOtherThanTheCommittedOnes) {
  Fixture f;
  f.inputs = SaltedUtxos{{Utxo{digest_of(200), {native_coin()}}},
                         {BFieldElement(1), BFieldElement(2), BFieldElement(3)}};
  SaltedUtxos changed_salt = f.inputs;
  // The salt is part of the hashed encoding, so changing one element is enough to change the
  // digest, although the UTXOs stay the same.
  changed_salt.salt[2] = BFieldElement(4);
  EXPECT_FALSE(accepts(f, changed_salt));
  // The same inputs with an unreleased time-lock coin hidden from the claimed hash.
  SaltedUtxos hidden = f.inputs;
  // A release date of 0 lies before the timestamp, so the time check alone would let this coin
  // pass. The refusal comes from the digest comparison, which runs before the coin loops.
  hidden.utxos[0].coins.push_back(time_lock_coin({BFieldElement(0)}));
  EXPECT_FALSE(accepts(f, hidden));
}

TEST(TimeLockTest, RefusesATimestampThatIsNotTheKernels) {
  Fixture f;
  f.inputs = SaltedUtxos{{Utxo{digest_of(200), {time_lock_coin({BFieldElement(10)})}}}, {}};
  // Establishes that these inputs pass with the right timestamp, so the failure below can be put
  // down to the altered token.
  ASSERT_TRUE(accepts(f, f.inputs));
  // A run whose secret timestamp differs from the one at leaf 5 fails the Merkle check.
  std::vector<Digest> leaves(8, digest_of(5));
  leaves[5] = Tip5::hash_varlen(std::vector<BFieldElement>{BFieldElement(f.timestamp)});
  const auto tree = lumera::util_types::merkle_tree::MerkleTree::sequential_new(leaves);
  ASSERT_TRUE(tree.has_value());
  const std::vector<BFieldElement> words = f.encoded_inputs();
  orvik_vm::vm::NonDeterminism nd;
  // One millisecond more would still be after the release date of 10, so the coin check has no
  // reason to fail. The leaf hash changes, however, and the path no longer leads to the root.
  nd.individual_tokens = {BFieldElement(f.timestamp + 1), BFieldElement(0),
                          BFieldElement(words.size())};
  nd.digests = *tree->authentication_structure(std::vector<size_t>{5});
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
  const auto output =
      run(program(TimeLock()),
          type_script_standard_input(tree->root(), f.inputs.hash(), f.outputs.hash()), nd);
  ASSERT_FALSE(output.has_value());
  // In the program's fixed text only the Merkle check uses a vector assertion, which shows where
  // the run stopped.
  EXPECT_TRUE(output.error().source.holds<InstructionError::VectorAssertionFailed>());
}

// With a kernel built by the kernel's own code: its MAST hash on standard input, the path of its
// timestamp leaf as secret digests.
bool accepts_with_kernel(uint64_t timestamp, const SaltedUtxos& inputs) {
  transaction::transaction_kernel::TransactionKernel kernel;
  kernel.timestamp.millis = BFieldElement(timestamp);
  kernel.fee = NativeCurrencyAmount{7};
  kernel.announcements = {transaction::Announcement{{BFieldElement(1), BFieldElement(2)}}};
  // The fee and announcements set above never reach the program as such. It receives the kernel
  // only as a MAST hash, a timestamp and a path.
  const TimeLockWitness witness = TimeLockWitness::from(kernel, inputs);
  const orvik_vm::vm::NonDeterminism nd = witness.nondeterminism();
  // Any error counts as a refusal here; unlike accepts, this helper does not look at the kind of
  // error.
  return run(program(TimeLock()),
             type_script_standard_input(kernel.mast_hash(), inputs.hash(), SaltedUtxos{}.hash()),
             nd)
      .has_value();
}

TEST(TimeLockTest, OnTheMastOfARealKernel) {
  const uint64_t t = 1'750'000'000'000;
  const auto inputs = [](std::vector<Coin> coins, BFieldElement salt) {
    return SaltedUtxos{{Utxo{digest_of(1), std::move(coins)}},
                       {salt, BFieldElement(0), BFieldElement(0)}};
  };
  EXPECT_TRUE(accepts_with_kernel(t, inputs({native_coin()}, BFieldElement(1))));
  EXPECT_TRUE(
      accepts_with_kernel(t, inputs({time_lock_coin({BFieldElement(t - 1)})}, BFieldElement(1))));
  // Equality is refused here as well, which repeats the strict bound with a path taken from the
  // kernel's own code.
  EXPECT_FALSE(
      accepts_with_kernel(t, inputs({time_lock_coin({BFieldElement(t)})}, BFieldElement(1))));
  EXPECT_FALSE(accepts_with_kernel(t, inputs({time_lock_coin({})}, BFieldElement(1))));
  EXPECT_FALSE(accepts_with_kernel(
      t, inputs({time_lock_coin({BFieldElement(0), BFieldElement(0)})}, BFieldElement(1))));
}

TEST(TimeLockTest, WitnessReleaseDatesAreThoseOfTheFirstWellFormedTimeLockCoin) {
  transaction::transaction_kernel::TransactionKernel kernel;
  kernel.timestamp.millis = BFieldElement(5000);
  // In the second UTXO the two-element coin and the native coin are passed over, 300 is taken and
  // 400 is ignored. The other two UTXOs have no time lock and yield 0. The program would refuse
  // these inputs because of the two-element state, so the test inspects only the witness.
  const SaltedUtxos inputs{
      {Utxo{digest_of(1), {native_coin()}},
       Utxo{digest_of(2),
            {time_lock_coin({BFieldElement(1), BFieldElement(2)}), native_coin(),
             time_lock_coin({BFieldElement(300)}), time_lock_coin({BFieldElement(400)})}},
       Utxo{digest_of(3), {}}},
      {}};
  const TimeLockWitness witness = TimeLockWitness::from(kernel, inputs);
  std::vector<uint64_t> dates;
  for (const auto& d : witness.release_dates) dates.push_back(d.millis.value());
  EXPECT_EQ(dates, (std::vector<uint64_t>{0, 300, 0}));
  const orvik_vm::vm::NonDeterminism nd = witness.nondeterminism();
  const std::vector<BFieldElement> words = transaction::encode_salted_utxos(inputs);
  EXPECT_EQ(nd.individual_tokens, (std::vector<BFieldElement>{BFieldElement(5000), BFieldElement(0),
                                                              BFieldElement(words.size())}));
  // One sibling for each level of a tree of height 3.
  EXPECT_EQ(nd.digests.size(), 3u);
  // Equal sizes show that each word got an address of its own and that nothing else was placed in
  // RAM.
  EXPECT_EQ(nd.ram.size(), words.size());
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::type_scripts::time_lock
