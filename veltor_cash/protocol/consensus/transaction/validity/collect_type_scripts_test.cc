/*
 * Tests the generated program at three levels: its instruction listing and digest, its runs on
 * small witnesses, and its failures with their error ids. Helpers build digests, coins and salted
 * sets from small numbers, so that expected outputs can be written by hand. Tests that use
 * run_on() execute code generated for the made-up kNative, while those that call w.program() or
 * w.output() need the real native-currency digest. Both kinds feed the program through the
 * witness's own standard_input() and nondeterminism().
 */
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts {
namespace {

using oasm_lib::traits::basic_snippet::failed_assertion_id;
using orvik_isa::instruction::InstructionError;
using proof_abstractions::oasm::boundary::run;
using Words = std::vector<BFieldElement>;

// Fails the build, not a run, if the witness stops meeting the concept.
static_assert(proof_abstractions::SecretWitness<CollectTypeScriptsWitness>);

// Fills the five words with consecutive values, so digest_of(10) is 10, 11, 12, 13, 14. As the
// words differ from one another, a digest read or written in reverse order cannot pass for the
// right one.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

// Stands in for the native currency's digest in the generated code and the expected output.
const Digest kNative = digest_of(1000);

// The state's content plays no part in the listing; its length does, because it shifts the
// type-script hash within the coin and changes the coin's size. A size of 0 gives a coin with an
// empty state.
Coin coin_of(const Digest& type_script, size_t state_size = 1) {
  return {type_script, Words(state_size, BFieldElement(3))};
}

// Three consecutive words form the salt. The tests use 7 for inputs and 70 for outputs, so even
// two empty sets differ in content and their hashes are not interchangeable.
SaltedUtxos salted(std::vector<Utxo> utxos, uint64_t salt) {
  return {std::move(utxos),
          {BFieldElement(salt), BFieldElement(salt + 1), BFieldElement(salt + 2)}};
}

// One of the two is set: the output after a normal halt, the error id after a failure.
struct Outcome {
  std::optional<Words> output;
  std::optional<__int128> error_id;
};

// Runs the program made for kNative. Failures must be assertions (0 for one without id).
Outcome run_on(const CollectTypeScriptsWitness& w, std::optional<Words> standard_input = {}) {
  // Generated for kNative, so w.output() is not the expected value here; callers state the
  // expected words themselves.
  const orvik_isa::program::Program program(collect_type_scripts_code(kNative).code);
  auto result = run(program, standard_input.value_or(w.standard_input()), w.nondeterminism());
  if (result.has_value()) return {std::move(*result), std::nullopt};
  // An EXPECT does not stop the helper, so a failure of another kind is reported here and the
  // caller still gets an Outcome, with id 0 if no assertion id is found.
  EXPECT_TRUE(result.error().source.holds<InstructionError::AssertionFailed>())
      << result.error().source;
  return {std::nullopt, failed_assertion_id(result.error()).value_or(0)};
}

// Keeps element 0 first, the order in which the program writes a digest.
Words digests(std::initializer_list<Digest> list) {
  Words out;
  for (const Digest& d : list) out.insert(out.end(), d.values.begin(), d.values.end());
  return out;
}

// Pins the own code instruction by instruction, including the field-access code that the memory
// layouts supply. A change in a layout, an error id or a template shows up here as a difference in
// the listing.
TEST(CollectTypeScriptsTest, ListingIsFrozen) {
  const LibraryAndCode generated = collect_type_scripts_code(kNative);
  // The own code, reviewed once against the program's templates and block tables; frozen. The
  // native currency's digest lies twice in it, as five pushes.
  std::vector<LabelledInstruction> expected = oasm_lib::assembly::parse(
      "push 0 dup 0 call oasmlib_structure_verify_nd_si_integrity___CollectTypeScriptsWitness "
      "pop 1 call oasmlib_list_new dup 0 push 1004 push 1003 push 1002 push 1001 push 1000 call "
      "oasmlib_list_push___digest dup 1 read_mem 1 addi 2 hint salted_output_utxos: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 185 add read_mem 1 addi 2 hint "
      "salted_input_utxos: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert error_id "
      "185 dup 1 swap 1 dup 0 push 2 lt assert error_id 1000512 call "
      "oasmlib_hashing_algebraic_hasher_hash_varlen read_io 5 swap 6 eq swap 6 eq swap 6 eq "
      "swap 6 eq swap 2 eq mul mul mul mul assert error_id 1000513 addi 4 hint utxos: Pointer = "
      "stack[0] read_mem 1 addi 2 push 100000 dup 2 lt assert error_id 1000514 push 0 swap 1 "
      "call veltor_consensus_transaction_collect_type_script_hashes_from_utxo pop_count pop 3 "
      "dup 1 read_mem 1 addi 2 hint salted_output_utxos: Pointer = stack[0] pick 1 push "
      "268435456 dup 1 lt assert error_id 185 dup 1 swap 1 dup 0 push 2 lt assert error_id "
      "1000512 call oasmlib_hashing_algebraic_hasher_hash_varlen read_io 5 swap 6 eq swap 6 eq "
      "swap 6 eq swap 6 eq swap 2 eq mul mul mul mul assert error_id 1000513 addi 4 hint utxos: "
      "Pointer = stack[0] read_mem 1 addi 2 push 100000 dup 2 lt assert error_id 1000514 push 0 "
      "swap 1 call veltor_consensus_transaction_collect_type_script_hashes_from_utxo pop_count "
      "pop 3 read_mem 1 addi 2 swap 1 dup 0 push 0 lt assert error_id 1000510 dup 1 addi 4 "
      "read_mem 5 pop 1 push 1004 push 1003 push 1002 push 1001 push 1000 swap 6 eq swap 6 eq "
      "swap 6 eq swap 6 eq swap 2 eq mul mul mul mul assert error_id 1000511 push 5 mul dup 1 "
      "add call vetlor_consensus_transaction_write_all_digests pop 3 halt "
      "veltor_consensus_transaction_collect_type_script_hashes_from_utxo: dup 2 dup 2 eq skiz "
      "return dup 0 addi 1 addi 1 hint coins: Pointer = stack[0] read_mem 1 addi 2 push 100000 "
      "dup 2 lt assert error_id 1000515 push 0 swap 1 call "
      "veltor_consensus_transaction_collect_type_script_hashes_from_coin pop_count pop 3 "
      "read_mem 1 addi 2 dup 1 pop_count pop 1 add swap 1 addi 1 swap 1 recurse "
      "veltor_consensus_transaction_collect_type_script_hashes_from_coin: dup 2 dup 2 eq skiz "
      "return read_mem 1 addi 2 dup 7 dup 0 dup 2 read_mem 1 addi 2 hint state: Pointer = "
      "stack[0] pick 1 push 268435456 dup 1 lt assert error_id 184 add hint type_script_hash: "
      "Pointer = stack[0] addi 4 read_mem 5 pop 1 call oasmlib_list_contains___digest push 0 eq "
      "skiz call veltor_consensus_transaction_push_digest_to_list dup 2 pop_count pop 2 add "
      "swap 1 addi 1 swap 1 recurse veltor_consensus_transaction_push_digest_to_list: dup 1 "
      "read_mem 1 addi 2 hint state: Pointer = stack[0] pick 1 push 268435456 dup 1 lt assert "
      "error_id 184 add hint type_script_hash: Pointer = stack[0] addi 4 read_mem 5 pop 1 call "
      "oasmlib_list_push___digest push 2818229 return "
      "vetlor_consensus_transaction_write_all_digests: dup 1 dup 1 eq skiz return dup 1 addi 4 "
      "read_mem 5 addi 6 swap 7 pop 1 write_io 5 recurse");
  std::vector<std::string> labels;
  // Takes the library bodies from the generated library itself, so the comparison below proves
  // that they follow the own code unchanged and in this order, not what they contain. What is
  // pinned about them here is their labels, read from the first instruction, which must be a label
  // or std::get throws.
  for (const auto& body : generated.library.all_external_dependencies()) {
    expected.insert(expected.end(), body.begin(), body.end());
    labels.push_back(std::get<LabelledInstruction::Label>(body.front().value).name);
  }
  EXPECT_EQ(generated.code, expected);
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "oasmlib_hashing_absorb_multiple",
                        "oasmlib_hashing_algebraic_hasher_hash_varlen",
                        "oasmlib_list_contains___digest",
                        "oasmlib_list_new",
                        "oasmlib_list_push___digest",
                        "oasmlib_memory_dyn_malloc",
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
                        "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
                        "oasmlib_structure_verify_nd_si_integrity___CollectTypeScriptsWitness",
                    }));
}

TEST(CollectTypeScriptsTest, ProgramListsTheNativeCurrencyFirst) {
  const Digest& native = type_scripts::native_currency::NativeCurrency::hash();
  // No coin here carries the native currency, so its place at the head of the output can come only
  // from the seeding of the list.
  const CollectTypeScriptsWitness w{salted({Utxo{digest_of(1), {coin_of(digest_of(10))}}}, 7),
                                    salted({}, 70)};
  // program() has to be the linked code for the real digest, with nothing added.
  EXPECT_EQ(w.program(), orvik_isa::program::Program(collect_type_scripts_code(native).code));
  EXPECT_EQ(w.output(), digests({native, digest_of(10)}));
  const auto output = run(w.program(), w.standard_input(), w.nondeterminism());
  ASSERT_TRUE(output.has_value()) << output.error().source;
  EXPECT_EQ(*output, w.output());
  // Any change of the code, or of the native currency's digest, changes this digest.
  EXPECT_EQ(w.program().hash().to_hex(),
            "ff2932678e07133099967642b53f14d447988dd673ebb507854d9caa68e94e86f2f936b4266a9212");
}

TEST(CollectTypeScriptsTest, FieldAccessOfTheWitness) {
  // The outputs open the record, so the listing has no step over another field: it reads the size
  // indicator, moves the pointer behind it, and checks the size against the bound.
  EXPECT_EQ(CollectTypeScriptsWitness::get_field_with_size("salted_output_utxos"),
            oasm_lib::assembly::parse(
                "read_mem 1 addi 2 hint salted_output_utxos: Pointer = stack[0] pick 1 "
                "push 268435456 dup 1 lt assert error_id 185"));
  // The inner handler checks the message, then rethrows so that EXPECT_THROW still sees the panic.
  // Without the rethrow the outer check would fail.
  EXPECT_THROW(
      {
        try {
          (void)CollectTypeScriptsWitness::get_field_with_size("coinbase");
        } catch (const lumera::Panic& p) {
          EXPECT_STREQ(p.what(),
                       "unknown field name `coinbase` for type `CollectTypeScriptsWitness`");
          throw;
        }
      },
      lumera::Panic);
}

TEST(CollectTypeScriptsTest, OutputsDistinctTypeScriptsInFirstSeenOrder) {
  const Digest a = digest_of(10), b = digest_of(20), c = digest_of(30);
  const Digest native = type_scripts::native_currency::NativeCurrency::hash();
  // Two coins of one type in the same UTXO exercise the duplicate search within a single coin
  // walk.
  const Utxo native_only{digest_of(1), {coin_of(native, 4), coin_of(native, 4)}};
  struct Case {
    std::string name;
    std::vector<Utxo> inputs;
    std::vector<Utxo> outputs;
    Words expected;
  };
  // In the last case the list starts as native; the inputs add b, find native three times, add a
  // and find b; the outputs add c and find a. That gives native, b, a, c. States of 0, 1, 2 and 4
  // words make the coins differ in size, so a walk with a fixed stride would lose its place.
  const Case kCases[] = {
      {"no inputs, no outputs", {}, {}, digests({native})},
      {"one input, only native currency", {native_only}, {native_only}, digests({native})},
      {"a UTXO without coins", {Utxo{digest_of(1), {}}}, {}, digests({native})},
      {"three inputs; inputs before outputs",
       {Utxo{digest_of(1), {coin_of(b), coin_of(native, 4)}}, native_only,
        Utxo{digest_of(2), {coin_of(a, 0), coin_of(b, 2)}}},
       {Utxo{digest_of(3), {coin_of(c), coin_of(a)}}},
       digests({native, b, a, c})},
  };
  for (const Case& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const CollectTypeScriptsWitness w{salted(tc.inputs, 7), salted(tc.outputs, 70)};
    // The native computation and the run are checked against the same hand-written words, so an
    // error shared by both would still show.
    EXPECT_EQ(w.output(), tc.expected);
    const auto output = run(w.program(), w.standard_input(), w.nondeterminism());
    ASSERT_TRUE(output.has_value()) << output.error().source;
    EXPECT_EQ(*output, tc.expected);
  }
}

TEST(CollectTypeScriptsTest, RejectsStandardInputThatIsNotTheStoredUtxos) {
  const CollectTypeScriptsWitness w{salted({Utxo{digest_of(1), {coin_of(kNative, 4)}}}, 7),
                                    salted({Utxo{digest_of(2), {coin_of(digest_of(10))}}}, 70)};
  const Words input = w.standard_input();
  // Exchanges the two five-word halves: both hashes are genuine, but the program reads the
  // outputs' hash while it checks the inputs.
  Words swapped(input.begin() + 5, input.end());
  swapped.insert(swapped.end(), input.begin(), input.begin() + 5);
  const Digest h = w.salted_input_utxos.hash();
  // Gives the inputs' hash with element 0 first and leaves the outputs' half correct, so the
  // failure comes from the element order alone.
  Words natural(h.values.begin(), h.values.end());
  natural.insert(natural.end(), input.begin() + 5, input.end());
  EXPECT_EQ(run_on(w, swapped).error_id, 1'000'513);
  EXPECT_EQ(run_on(w, natural).error_id, 1'000'513);
}

// Coins in one UTXO right at the bound: real coins (each seven words), since the integrity
// check walks them all first.
TEST(CollectTypeScriptsTest, CoinCountBound) {
#if defined(VELTOR_SANITIZER_BUILD)
  GTEST_SKIP() << "two runs over 100000 coins";
#endif
  struct Case {
    size_t coins;
    std::optional<__int128> error_id;
  };
  // The bound is exclusive: 99999 coins pass, 100000 fail in U before the first coin is visited.
  const Case kCases[] = {{kMaxCount - 1, std::nullopt}, {kMaxCount, 1'000'515}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.coins);
    Utxo many{digest_of(1), std::vector<Coin>(c.coins, coin_of(kNative, 0))};
    // Only the last coin differs, so its digest in the output proves that the walk reached the
    // end. The list also stays at two entries, which keeps the search before each of the many
    // steps short.
    many.coins.back() = coin_of(digest_of(10), 0);
    // The large UTXO sits in the outputs, so the empty input set has to pass first.
    const CollectTypeScriptsWitness w{salted({}, 7), salted({std::move(many)}, 70)};
    const Outcome outcome = run_on(w);
    // Comparing optionals covers both directions: an unexpected failure and a missing one.
    EXPECT_EQ(outcome.error_id, c.error_id);
    if (!c.error_id) {
      EXPECT_EQ(outcome.output, digests({kNative, digest_of(10)}));
    }
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts
