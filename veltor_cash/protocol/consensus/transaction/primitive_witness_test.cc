/*
 * Checks the transaction witness against values worked out separately: copied fields against the
 * fixture's details, salts against a second derivation of the ChaCha12 draws, and script witnesses
 * against memory and Merkle paths put together in the test. A shared transaction with native
 * currency only serves the tests that need no special coin, while others build one with extra
 * coins on the input. The last test runs the scripts on the VM with the witness's secret input,
 * which ties the witness to what the programs accept.
 */
#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/chacha/chacha.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"

namespace veltor_cash::protocol::consensus::transaction::primitive_witness {
namespace {

using proof_abstractions::oasm::boundary::run;
using proof_abstractions::oasm::boundary::type_script_standard_input;
using state::transaction::testing::details_fixture;
using state::transaction::testing::DetailsFixture;
using state::transaction::testing::fixture_digest;
using state::transaction::testing::time_lock_coin;
using transaction_kernel::KernelField;
using type_scripts::native_currency::NativeCurrency;
using type_scripts::time_lock::TimeLock;
using Elements = std::vector<BFieldElement>;

// Built on first use and then shared by the tests, so a test that needs other details has to
// change a copy.
const DetailsFixture& fixture() {
  static const DetailsFixture f = details_fixture();
  return f;
}

// Keeps the transaction's order, since both the list comparisons and the salt seed depend on it.
std::vector<Utxo> utxos_of(const TransactionDetails& details, bool inputs) {
  std::vector<Utxo> utxos;
  if (inputs) {
    for (const auto& input : details.tx_inputs) utxos.push_back(input.utxo);
  } else {
    for (const auto& output : details.tx_outputs) utxos.push_back(output.utxo);
  }
  return utxos;
}

void append(Elements& to, const Elements& from) { to.insert(to.end(), from.begin(), from.end()); }

// The memory image of a witness as one list: word i at address i.
Elements memory_words(const type_scripts::TypeScriptAndWitness& w) {
  // The list is as long as the image has entries, so an image of 3 words must use addresses below
  // 3. A word at address 5 fails the expectation and is skipped instead of being written past the
  // end.
  Elements words(w.witness_memory.size());
  for (const auto& [address, value] : w.witness_memory) {
    EXPECT_LT(address.value(), words.size());
    if (address.value() < words.size()) words[address.value()] = value;
  }
  return words;
}

TEST(PrimitiveWitness, FromTheDetailsOfATransaction) {
  const DetailsFixture& f = fixture();
  const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(f.details);

  EXPECT_EQ(witness.kernel, f.details.transaction_kernel());
  EXPECT_EQ(witness.input_utxos.utxos, utxos_of(f.details, true));
  EXPECT_EQ(witness.output_utxos.utxos, utxos_of(f.details, false));
  // These sizes are asserted, not just expected, because the loop below indexes both lists.
  ASSERT_EQ(witness.output_sender_randomnesses.size(), 2u);
  ASSERT_EQ(witness.output_receiver_digests.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(witness.output_sender_randomnesses[i], f.details.tx_outputs[i].sender_randomness);
    EXPECT_EQ(witness.output_receiver_digests[i], f.details.tx_outputs[i].receiver_digest);
  }
  EXPECT_EQ(witness.lock_scripts_and_witnesses,
            std::vector<LockScriptAndWitness>{f.details.tx_inputs[0].lock_script_and_witness});
  EXPECT_EQ(witness.input_membership_proofs,
            std::vector<util_types::mutator_set::MsMembershipProof>{
                f.details.tx_inputs[0].membership_proof});
  EXPECT_EQ(witness.mutator_set_accumulator, f.details.mutator_set_accumulator);

  // Native currency only: one type script, with the secret input its program reads.
  ASSERT_EQ(witness.type_scripts_and_witnesses.size(), 1u);
  const type_scripts::TypeScriptAndWitness& nc = witness.type_scripts_and_witnesses[0];
  EXPECT_EQ(nc.program.hash(), NativeCurrency::hash());
  EXPECT_TRUE(nc.witness_tokens.empty());
  // The secret digests are one flat list with no marks between the paths, so their order counts:
  // coinbase, fee, timestamp. Eight leaves make a tree of height 3, hence nine digests in all.
  std::vector<Digest> paths = witness.kernel.mast_path(KernelField::kCoinbase);
  for (KernelField leaf : {KernelField::kFee, KernelField::kTimestamp}) {
    const std::vector<Digest> path = witness.kernel.mast_path(leaf);
    paths.insert(paths.end(), path.begin(), path.end());
  }
  EXPECT_EQ(nc.witness_digests, paths);
  // [timestamp, fee, coinbase behind its length, salted outputs behind theirs, salted inputs
  // behind theirs].
  Elements memory = lumera::math::encode(witness.kernel.timestamp);
  append(memory, lumera::math::encode(witness.kernel.fee));
  const Elements coinbase = transaction_kernel::encode_optional_amount(witness.kernel.coinbase);
  // An absent coinbase encodes to the single element 0, so it appears in the memory as its length
  // 1 followed by 0.
  EXPECT_EQ(coinbase, Elements{BFieldElement(0)});
  for (const Elements& field : {coinbase, encode_salted_utxos(witness.output_utxos),
                                encode_salted_utxos(witness.input_utxos)}) {
    memory.emplace_back(field.size());
    append(memory, field);
  }
  EXPECT_EQ(memory_words(nc), memory);
}

// Two builds from the same details must agree, while one changed sender randomness must move both
// salts, because they are drawn from a single stream whose key hashes all three lists.
TEST(PrimitiveWitness, SaltsAreDeterministicAndFollowTheSenderRandomness) {
  const DetailsFixture& f = fixture();
  const PrimitiveWitness a = PrimitiveWitness::from_transaction_details(f.details);
  const PrimitiveWitness b = PrimitiveWitness::from_transaction_details(f.details);
  EXPECT_EQ(a.input_utxos.salt, b.input_utxos.salt);
  EXPECT_EQ(a.output_utxos.salt, b.output_utxos.salt);
  EXPECT_EQ(a.kernel, b.kernel);
  // Would fail if both sides were given the same three elements of the stream.
  EXPECT_NE(a.input_utxos.salt, a.output_utxos.salt);

  state::transaction::transaction_details::TransactionDetails changed = f.details;
  changed.tx_outputs[0].sender_randomness = fixture_digest(501);
  const PrimitiveWitness c = PrimitiveWitness::from_transaction_details(changed);
  EXPECT_NE(c.input_utxos.salt, a.input_utxos.salt);
  EXPECT_NE(c.output_utxos.salt, a.output_utxos.salt);
  // The sender randomness reaches the kernel as well as the salts, so the MAST hash has to change
  // with it.
  EXPECT_NE(c.kernel.mast_hash(), a.kernel.mast_hash());

  // The salts are those of the three lists alone.
  const Salts direct =
      salts(utxos_of(f.details, true), utxos_of(f.details, false), a.output_sender_randomnesses);
  EXPECT_EQ(direct.input, a.input_utxos.salt);
  EXPECT_EQ(direct.output, a.output_utxos.salt);
}

// The salts drawn from the seed hash_varlen(preimage): each of its first four elements gives 8
// key bytes of ChaCha12; six draws, output salt first, each the high word of x * p, plus the
// carry of lo + hi(y * p) from a second value y when lo >= 2^32.
Salts reference_salts(const Elements& preimage) {
  const Digest seed = lumera::tip5::Tip5::hash_varlen(preimage);
  std::array<uint8_t, 32> key{};
  for (std::size_t i = 0; i < 32; ++i) {
    // Byte i comes from element i / 8, shifted by its place within it: i = 13 takes bits 40 to 47
    // of element 1.
    key[i] = static_cast<uint8_t>(seed.values[i / 8].value() >> (8 * (i % 8)));
  }
  lumera::chacha::ChaChaStream stream = lumera::chacha::chacha12(key);
  using u128 = unsigned __int128;
  std::array<BFieldElement, 6> drawn;
  for (BFieldElement& e : drawn) {
    // The high word of the product maps a 64-bit x onto 0 to p - 1: x = 0 gives 0 and x = 2^63
    // gives p / 2 rounded down.
    const u128 product = u128{stream.next_u64()} * BFieldElement::kP;
    u128 hi = product >> 64;
    const auto lo = static_cast<uint64_t>(product);
    // p is 2^64 - 2^32 + 1, so y_high is at most 2^64 - 2^32 and the sum can reach 2^64 only when
    // lo is at least 2^32. Below that bound no second value may be drawn, as it would shift the
    // later elements along the stream.
    if (lo >= uint64_t{1} << 32) {
      const u128 y_high = (u128{stream.next_u64()} * BFieldElement::kP) >> 64;
      hi += (u128{lo} + y_high) >> 64;
    }
    // The result stays below p: hi is p - 1 only for x = 2^64 - 1, where lo is 2^32 - 1, just
    // under the bound, so no carry is added.
    e = BFieldElement(static_cast<uint64_t>(hi));
  }
  return Salts{.input = {drawn[3], drawn[4], drawn[5]}, .output = {drawn[0], drawn[1], drawn[2]}};
}

// The seed's preimage, framed here: the input UTXOs, the output UTXOs (each list its count,
// then per UTXO its encoding's length and the encoding), then the count and the elements of
// the output sender randomnesses.
TEST(PrimitiveWitness, SaltSeedHashesInputsThenOutputsThenSenderRandomnesses) {
  // Gives each coin a state of a different length, so utxo(200, 2) has coins with one and two
  // state elements and a wrong length in the framing would show. The type script hashes need not
  // be known ones, since salts() only encodes the coins.
  const auto utxo = [](uint64_t base, std::size_t n_coins) {
    Utxo u{fixture_digest(base), {}};
    for (std::size_t i = 0; i < n_coins; ++i) {
      u.coins.push_back(Coin{fixture_digest(base + 10 + i), Elements(i + 1, BFieldElement(base))});
    }
    return u;
  };
  // Frames the list by hand instead of calling encode_utxo_list, so that a framing error there
  // cannot cancel out. An empty list gives the single element 0.
  const auto utxo_list = [](const std::vector<Utxo>& utxos) {
    Elements e{BFieldElement(utxos.size())};
    for (const Utxo& u : utxos) {
      const Elements encoded = encode_utxo(u);
      e.push_back(BFieldElement(encoded.size()));
      append(e, encoded);
    }
    return e;
  };
  struct Case {
    const char* name;
    std::vector<Utxo> inputs, outputs;
    std::vector<Digest> randomnesses;
  };
  // The cases fill the parts of the preimage one at a time, and the last has two outputs and two
  // randomnesses, so that their order matters as well.
  const Case kCases[] = {
      {"no lists", {}, {}, {}},
      {"one input only", {utxo(100, 1)}, {}, {}},
      {"one output only", {}, {utxo(200, 2)}, {fixture_digest(300)}},
      {"one input and two outputs",
       {utxo(100, 1)},
       {utxo(200, 2), utxo(400, 0)},
       {fixture_digest(300), fixture_digest(500)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Elements preimage = utxo_list(c.inputs);
    append(preimage, utxo_list(c.outputs));
    // The digests follow their count without lengths of their own, because each has the same fixed
    // number of elements.
    preimage.push_back(BFieldElement(c.randomnesses.size()));
    for (const Digest& d : c.randomnesses) {
      preimage.insert(preimage.end(), d.values.begin(), d.values.end());
    }
    const Salts expected = reference_salts(preimage);
    const Salts actual = salts(c.inputs, c.outputs, c.randomnesses);
    EXPECT_EQ(actual.input, expected.input);
    EXPECT_EQ(actual.output, expected.output);
  }
}

// Default-constructed details must pass through the whole build, and empty lists still get salts,
// the same ones a direct call of salts() returns.
TEST(PrimitiveWitness, NoInputsAndNoOutputs) {
  // The seed is the hash of [0, 0, 0].
  const Salts empty = salts({}, {}, {});
  const Salts drawn = reference_salts(Elements(3, BFieldElement(0)));
  EXPECT_EQ(empty.output, drawn.output);
  EXPECT_EQ(empty.input, drawn.input);

  state::transaction::transaction_details::TransactionDetails details;
  const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(details);
  EXPECT_EQ(witness.input_utxos, (SaltedUtxos{{}, empty.input}));
  EXPECT_EQ(witness.output_utxos, (SaltedUtxos{{}, empty.output}));
  EXPECT_TRUE(witness.output_sender_randomnesses.empty());
  EXPECT_TRUE(witness.output_receiver_digests.empty());
  EXPECT_TRUE(witness.lock_scripts_and_witnesses.empty());
  EXPECT_TRUE(witness.input_membership_proofs.empty());
  // Native currency is listed even without a coin of it.
  ASSERT_EQ(witness.type_scripts_and_witnesses.size(), 1u);
  EXPECT_EQ(witness.type_scripts_and_witnesses[0].program.hash(), NativeCurrency::hash());
}

// The extra coin must add a second entry and leave native currency at index 0.
TEST(PrimitiveWitness, TimeLockedInputAddsTheTimeLockWitness) {
  const DetailsFixture f = details_fixture({time_lock_coin(1'700'000'000'000)});
  const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(f.details);
  ASSERT_EQ(witness.type_scripts_and_witnesses.size(), 2u);
  EXPECT_EQ(witness.type_scripts_and_witnesses[0].program.hash(), NativeCurrency::hash());
  const type_scripts::TypeScriptAndWitness& tl = witness.type_scripts_and_witnesses[1];
  EXPECT_EQ(tl.program.hash(), TimeLock::hash());
  const Elements inputs = encode_salted_utxos(witness.input_utxos);
  // Unlike native currency, the time lock takes the timestamp from the tokens and not from memory.
  // The last token is the length of the salted input encoding, which alone fills the memory from
  // address 0.
  EXPECT_EQ(tl.witness_tokens, (Elements{witness.kernel.timestamp.millis, BFieldElement(0),
                                         BFieldElement(inputs.size())}));
  // One path is enough here, against three for native currency, because the timestamp is the only
  // kernel field in this secret input.
  EXPECT_EQ(tl.witness_digests, witness.kernel.mast_path(KernelField::kTimestamp));
  EXPECT_EQ(memory_words(tl), inputs);
}

// Tries an unknown coin on an input and then on an output, since the build joins both sides before
// it looks at the hashes.
TEST(PrimitiveWitness, UnknownTypeScriptIsRefused) {
  const DetailsFixture f = details_fixture({{fixture_digest(77), {BFieldElement(1)}}});
  try {
    (void)PrimitiveWitness::from_transaction_details(f.details);
    // Reached only if the build returns normally.
    FAIL() << "no panic";
  } catch (const lumera::Panic& panic) {
    EXPECT_STREQ(panic.what(), "type script hash should be known.");
    EXPECT_TRUE(panic.fixed_text());
  }
  // On an output as well.
  state::transaction::transaction_details::TransactionDetails details = fixture().details;
  // An empty state will do, because the refusal depends on the type script hash alone. The second
  // output is used to show that later outputs are looked at too.
  details.tx_outputs[1].utxo.coins.push_back({fixture_digest(78), {}});
  EXPECT_THAT([&] { (void)PrimitiveWitness::from_transaction_details(details); },
              ::testing::ThrowsMessage<lumera::Panic>(
                  ::testing::StrEq("type script hash should be known.")));
}

// Runs every type script and the lock script of the witness as the proofs will: halting with
// an empty output on the type-script standard input.
TEST(PrimitiveWitness, ItsScriptsHaltOnTheVm) {
  // The release times in this test lie one millisecond apart on either side of the limit:
  // 1'749'999'999'999 lets the program halt, while 1'750'000'000'000 in the last part makes it
  // fail.
  const struct {
    const char* name;
    std::vector<Coin> extra_input_coins;
    std::size_t n_type_scripts;
  } kCases[] = {
      {"native currency", {}, 1},
      {"with a released time lock", {time_lock_coin(1'749'999'999'999)}, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DetailsFixture f = details_fixture(c.extra_input_coins);
    const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(f.details);
    // Checked before the loop, so that a missing script cannot let the test pass with fewer runs.
    ASSERT_EQ(witness.type_scripts_and_witnesses.size(), c.n_type_scripts);
    const Elements standard_input = type_script_standard_input(
        witness.kernel.mast_hash(), witness.input_utxos.hash(), witness.output_utxos.hash());
    // Three digests of five elements each: the kernel's MAST hash and the hashes of the salted
    // inputs and outputs.
    ASSERT_EQ(standard_input.size(), 15u);
    for (const auto& script : witness.type_scripts_and_witnesses) {
      // The public input is the same for each type script; only the program and its secret input
      // change.
      const auto output = run(script.program, standard_input, script.nondeterminism());
      ASSERT_TRUE(output.has_value()) << output.error().to_string();
      EXPECT_TRUE(output->empty());
    }
    const LockScriptAndWitness& lock = witness.lock_scripts_and_witnesses[0];
    // The UTXO names its lock script by hash, so the run below says something about this input
    // only if the program matches it.
    EXPECT_EQ(lock.program.hash(), witness.input_utxos.utxos[0].lock_script_hash);
    // The public input has the length of one digest, and only halting is checked here, not the
    // output.
    EXPECT_TRUE(
        run(lock.program, Elements(5, BFieldElement(0)), lock.nondeterminism()).has_value());
  }

  // A time lock released only after the transaction's time stops its run.
  const DetailsFixture f = details_fixture({time_lock_coin(1'750'000'000'000)});
  const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(f.details);
  // Index 1, because native currency comes first.
  const auto& tl = witness.type_scripts_and_witnesses[1];
  EXPECT_FALSE(
      run(tl.program,
          type_script_standard_input(witness.kernel.mast_hash(), witness.input_utxos.hash(),
                                     witness.output_utxos.hash()),
          tl.nondeterminism())
          .has_value());
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::primitive_witness
