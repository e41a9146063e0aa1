/*
 * Checks the native-currency type script from its memory layout up to whole runs of the generated
 * program. The layout test compares the host's encoding of the witness memory with what generated
 * field accesses read from it. Two tests freeze the program's listing and its digest, which coins
 * carry to name their type script. The behaviour tests build a witness, take its standard input
 * and nondeterminism, run the program and reduce the result to an assertion id, or to nothing when
 * it halts. The program is built once and shared by the tests that need it.
 */
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"

namespace veltor_cash::protocol::consensus::type_scripts::native_currency {
namespace {

using lumera::tip5::Digest;
using oasm_lib::assembly::parse;
using oasm_lib::library::Library;
using orvik_isa::instruction::LabelledInstruction;
using transaction::Coin;
using transaction::SaltedUtxos;
using transaction::Utxo;
using Words = std::vector<BFieldElement>;

Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

// Derives the words from seed, so lists with different seeds differ and a mixed-up pair is
// noticed. The coin's type digest is made up, so these lists serve to test layout and are not
// meant as amounts for the program.
SaltedUtxos salted(uint64_t seed, size_t n_utxos) {
  SaltedUtxos s;
  for (size_t i = 0; i < n_utxos; ++i) {
    s.utxos.push_back(
        Utxo{digest_of(seed + 10 * i), {Coin{digest_of(seed + 100), {BFieldElement(seed + i)}}}});
  }
  s.salt = {BFieldElement(seed), BFieldElement(seed + 1), BFieldElement(seed + 2)};
  return s;
}

// Runs `code` with the address 0 on the stack and `memory` from address 0: the words left above
// the initial 16.
Words run_on(std::vector<LabelledInstruction> code, Library& library, const Words& memory) {
  // halt stands between the code and the library bodies; without it execution would run on into
  // the first subroutine. library must be the one the code was generated with, or its calls would
  // find no target.
  code.push_back(parse("halt")[0]);
  for (const auto& body : library.all_external_dependencies()) {
    code.insert(code.end(), body.begin(), body.end());
  }
  orvik_vm::vm::NonDeterminism nd;
  for (size_t i = 0; i < memory.size(); ++i) nd.ram[BFieldElement(i)] = memory[i];
  const BFieldElement address(0);
  auto state = oasm_lib::traits::basic_snippet::run_code(code, std::span(&address, 1), {}, nd);
  EXPECT_TRUE(state.has_value());
  return state ? oasm_lib::traits::basic_snippet::outputs(*state) : Words{};
}

// Builds the expected image by hand and reads it back through generated code. The fields lie in
// the reverse of the order in which the struct is initialised: timestamp at 0, fee at 1 to 4, then
// coinbase, outputs and inputs, each of these three behind a word with its size.
TEST(NativeCurrencyWitnessMemoryTest, MemoryImageIsWhatTheProgramsFieldAccessReads) {
  // The limbs of this coinbase are 1, 0, 2, 3, so a reversed or shifted limb order would change
  // the image.
  for (const std::optional<NativeCurrencyAmount>& coinbase :
       {std::optional<NativeCurrencyAmount>(),
        std::optional<NativeCurrencyAmount>(
            NativeCurrencyAmount{(__int128{3} << 96) + (__int128{2} << 64) + 1})}) {
    SCOPED_TRACE(coinbase.has_value() ? "coinbase" : "no coinbase");
    const NativeCurrencyWitnessMemory memory{
        salted(50, 2), salted(70, 1), coinbase, {-5}, {BFieldElement(1'700'000'000'000)}};
    const Words image = memory.encode();
    const Words outputs = transaction::encode_salted_utxos(memory.salted_output_utxos);
    const Words inputs = transaction::encode_salted_utxos(memory.salted_input_utxos);

    // A fee of -5 is 2^128 - 5 in two's complement: lowest limb 0xfffffffb, the other three all
    // ones.
    Words expected = {BFieldElement(1'700'000'000'000), BFieldElement(0xffff'fffb),
                      BFieldElement(0xffff'ffff), BFieldElement(0xffff'ffff),
                      BFieldElement(0xffff'ffff)};
    // A present coinbase takes size 5, made up of the tag 1 and four limbs; an absent one takes
    // size 1 with the tag 0 alone.
    if (coinbase) {
      expected.insert(expected.end(), {BFieldElement(5), BFieldElement(1), BFieldElement(1),
                                       BFieldElement(0), BFieldElement(2), BFieldElement(3)});
    } else {
      expected.insert(expected.end(), {BFieldElement(1), BFieldElement(0)});
    }
    expected.push_back(BFieldElement(outputs.size()));
    expected.insert(expected.end(), outputs.begin(), outputs.end());
    expected.push_back(BFieldElement(inputs.size()));
    expected.insert(expected.end(), inputs.begin(), inputs.end());
    EXPECT_EQ(image, expected);

    const orvik_vm::vm::Ram ram = memory.ram();
    ASSERT_EQ(ram.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i) EXPECT_EQ(ram.at(BFieldElement(i)), image[i]);

    // The generated access finds each field where the host put it, and the generated size check
    // agrees with the image's length.
    const size_t outputs_at = coinbase ? 12 : 8;
    // The coinbase size word is at 5 and its data at 6. Five words of data end at 10, so the
    // outputs' size word is at 11 and their data start at 12; with one word of data they start at
    // 8. The added 1 steps over the inputs' own size word.
    const size_t inputs_at = outputs_at + outputs.size() + 1;
    const auto& layout = NativeCurrencyWitnessMemory::layout();
    struct Access {
      std::string field;
      bool with_size;
      Words left;
    };
    // Fields of variable size leave the address just past their size word together with the size;
    // timestamp and fee have a fixed size and leave an address alone.
    const Access kAccesses[] = {
        {"timestamp", false, {BFieldElement(0)}},
        {"fee", false, {BFieldElement(1)}},
        {"coinbase", true, {BFieldElement(6), BFieldElement(coinbase ? 5 : 1)}},
        {"salted_output_utxos", true, {BFieldElement(outputs_at), BFieldElement(outputs.size())}},
        {"salted_input_utxos", true, {BFieldElement(inputs_at), BFieldElement(inputs.size())}},
    };
    for (const Access& a : kAccesses) {
      SCOPED_TRACE(a.field);
      Library library;
      EXPECT_EQ(
          run_on(a.with_size ? layout.get_field_with_size(a.field) : layout.get_field(a.field),
                 library, image),
          a.left);
    }
    Library library;
    // The code argument is evaluated before run_on starts, so the library already holds the
    // subroutines this code calls when its bodies are appended.
    EXPECT_EQ(run_on(layout.compute_size_and_assert_valid_size_indicator(library), library, image),
              Words{BFieldElement(image.size())});
    EXPECT_EQ(lumera::math::decode<NativeCurrencyWitnessMemory>(image), memory);
  }
}

// Fee, coinbase and timestamp get different values and the two lists different lengths, so a
// swapped field breaks the comparison.
TEST(NativeCurrencyWitnessTest, MemoryAndSecretInputComeFromTheKernel) {
  NativeCurrencyWitness witness{salted(1, 2), salted(2, 3), {}};
  witness.kernel.fee = NativeCurrencyAmount{9};
  witness.kernel.coinbase = NativeCurrencyAmount{40};
  witness.kernel.timestamp.millis = BFieldElement(123);
  const NativeCurrencyWitnessMemory memory = witness.memory();
  EXPECT_EQ(memory, (NativeCurrencyWitnessMemory{witness.salted_input_utxos,
                                                 witness.salted_output_utxos,
                                                 NativeCurrencyAmount{40},
                                                 NativeCurrencyAmount{9},
                                                 {BFieldElement(123)}}));
  const orvik_vm::vm::NonDeterminism nd = witness.nondeterminism();
  EXPECT_TRUE(nd.individual_tokens.empty());
  EXPECT_EQ(nd.ram, memory.ram());
  // Coinbase (leaf 4, node 12), fee (leaf 3, node 11), timestamp (leaf 5, node 13): each path
  // runs from the leaf's sibling up to the root's child, in the tree's node numbering.
  const lumera::util_types::merkle_tree::MerkleTree tree = witness.kernel.merkle_tree();
  const auto nodes = tree.nodes();
  std::vector<Digest> expected;
  // In this numbering the sibling of node n is n xor 1 and its parent n / 2. Node 12 gives 13,
  // then 7 beside 6, then 2 beside 3; node 11 gives 10, 4, 3; node 13 gives 12, 7, 2. The whole
  // sequence is compared, so the order of the three paths counts too.
  for (const size_t node : {13, 7, 2, 10, 4, 3, 12, 7, 2}) expected.push_back(nodes[node]);
  EXPECT_EQ(nd.digests, expected);
}

// A function-local static, initialised on first use and just once even with several threads; the
// returned reference stays valid for the other tests.
const orvik_isa::program::Program& native_currency_program() {
  static const orvik_isa::program::Program kProgram =
      proof_abstractions::oasm::program::program(NativeCurrency());
  return kProgram;
}

std::string label_of(const std::vector<LabelledInstruction>& body) {
  return std::get<LabelledInstruction::Label>(body.front().value).name;
}

// The program's own code (main blocks and subroutine) one item per line, reviewed line by line
// against the program's design and frozen; then the linked library, exactly the library's bodies
// in byte order of their labels. After an intended change, review the new rendering (written
// next to the test binary as native_currency_listing.oasm) and copy it over the golden file.
TEST(NativeCurrencyTest, ListingIsTheReviewedOneFollowedByTheLinkedLibrary) {
  LibraryAndCode generated = NativeCurrency().library_and_code();
  const auto bodies = generated.library.all_external_dependencies();
  std::vector<std::string> labels;
  size_t library_size = 0;
  for (const auto& body : bodies) {
    labels.push_back(label_of(body));
    library_size += body.size();
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{
                "oasm_veltor_coinbase_amount",
                "oasmlib_arithmetic_i128_lt",
                "oasmlib_arithmetic_i128_shift_right",
                "oasmlib_arithmetic_u128_lt",
                "oasmlib_arithmetic_u128_overflowing_add",
                "oasmlib_arithmetic_u128_safe_add",
                "oasmlib_arithmetic_u128_shift_right_static_1",
                "oasmlib_arithmetic_u32_is_u32",
                "oasmlib_arithmetic_u32_shift_left",
                "oasmlib_arithmetic_u32_shift_right",
                "oasmlib_arithmetic_u64_lt",
                "oasmlib_hashing_absorb_multiple",
                "oasmlib_hashing_absorb_multiple_static_size_1",
                "oasmlib_hashing_absorb_multiple_static_size_4",
                "oasmlib_hashing_algebraic_hasher_hash_static_size_1",
                "oasmlib_hashing_algebraic_hasher_hash_static_size_4",
                "oasmlib_hashing_algebraic_hasher_hash_varlen",
                "oasmlib_hashing_merkle_verify",
                "oasmlib_oasmobject_size_verifier_option_none",
                "oasmlib_oasmobject_size_verifier_option_some_branch___NativeCurrencyAmount",
                "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin",
                "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo",
                "oasmlib_structure_verify_nd_si_integrity___NativeCurrencyWitnessMemory",
                "veltor_type_script_amount_read_and_add_amount",
                "veltor_type_script_total_amount__add_timelocked_amount",
                "veltor_type_script_total_amount_and_check_timelock",
                "veltor_type_script_total_amount_main_loop",
                "veltor_type_script_total_amount_test_time_lock_and_maybe_mark",
            }));
  // Guards the unsigned subtraction that follows, which would wrap if the library were larger than
  // the whole program.
  ASSERT_GT(generated.code.size(), library_size);
  const size_t own_size = generated.code.size() - library_size;
  std::vector<LabelledInstruction> library_code;
  for (const auto& body : bodies) library_code.insert(library_code.end(), body.begin(), body.end());
  EXPECT_EQ(
      std::vector<LabelledInstruction>(generated.code.begin() + own_size, generated.code.end()),
      library_code);

  std::vector<std::string> lines;
  // Written before the golden file is opened, so the new rendering exists even when that file
  // cannot be read or the comparison fails.
  std::ofstream rendering(VELTOR_CASH_NATIVE_CURRENCY_LISTING);
  for (size_t i = 0; i < own_size; ++i) {
    lines.push_back(oasm_lib::assembly::render(generated.code[i]));
    rendering << lines.back() << '\n';
  }
  std::ifstream golden_file(VELTOR_CASH_NATIVE_CURRENCY_LISTING_GOLDEN);
  ASSERT_TRUE(golden_file) << "cannot read " << VELTOR_CASH_NATIVE_CURRENCY_LISTING_GOLDEN;
  std::vector<std::string> golden;
  for (std::string line; std::getline(golden_file, line);) golden.push_back(line);
  // Runs to the longer of the two lists, with a marker in place of the items the shorter one
  // lacks, so a truncated or extended listing is reported as a difference.
  for (size_t i = 0; i < std::max(lines.size(), golden.size()); ++i) {
    ASSERT_EQ(i < lines.size() ? lines[i] : "<end of listing>",
              i < golden.size() ? golden[i] : "<end of listing>")
        << "first difference at line " << i + 1;
  }

  // The static blocks -6 (5 words) and -7 are taken: the next word handed out is -8.
  EXPECT_EQ(generated.library.kmalloc(1).address, BFieldElement(0) - BFieldElement(8));
}

TEST(NativeCurrencyTest, DigestIsFrozenAndCachedAcrossThreads) {
  // Frozen with the listing: any change of the code changes this digest and every
  // native-currency coin with it.
  const Digest expected =
      proof_abstractions::oasm::program::program_digest(native_currency_program());
  EXPECT_EQ(expected, lumera::tip5::Tip5::hash_varlen(native_currency_program().to_bwords()));
  EXPECT_EQ(expected.to_hex(),
            "41814e3426b9cc01793ceb72165cb28bcd5b2d1ae71b3c3b7c0f63446a1995e917c489bf26a67734");
  std::vector<Digest> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    // Each thread writes its own element of a vector that is not resized, and t is captured by
    // value because the loop goes on changing it. The joins come before the results are read.
    threads.emplace_back([&seen, t] { seen[t] = NativeCurrency::hash(); });
  }
  for (std::thread& t : threads) t.join();
  for (const Digest& d : seen) EXPECT_EQ(d, expected);
}

// A UTXO holding `units` of native currency, with a time-lock coin released at `release` when
// given.
struct Holding {
  __int128 units;
  std::optional<uint64_t> release = std::nullopt;
};

// The position of a holding sets the first digest of its UTXO, and the salt tells lists with equal
// holdings apart. Amounts are stored as the four-limb encoding under NativeCurrency::hash(), a
// time lock as one word under its own script's hash.
SaltedUtxos holding(const std::vector<Holding>& holdings, uint64_t salt) {
  SaltedUtxos s;
  s.salt = {BFieldElement(salt), BFieldElement(salt * 3), BFieldElement(salt * 7)};
  for (size_t i = 0; i < holdings.size(); ++i) {
    Utxo utxo{digest_of(1000 + i), {}};
    utxo.coins.push_back(Coin{NativeCurrency::hash(),
                              lumera::math::encode(NativeCurrencyAmount{holdings[i].units})});
    if (holdings[i].release) {
      utxo.coins.push_back(
          Coin{time_lock::TimeLock::hash(), {BFieldElement(*holdings[i].release)}});
    }
    s.utxos.push_back(std::move(utxo));
  }
  return s;
}

// The error id of the first failing assertion; absent when the run halts, which it must do with
// an empty output.
std::optional<__int128> run_witness(const NativeCurrencyWitness& witness,
                                    std::vector<BFieldElement> standard_input) {
  EXPECT_EQ(standard_input.size(), 15u);
  const auto output = proof_abstractions::oasm::boundary::run(
      native_currency_program(), std::move(standard_input), witness.nondeterminism());
  if (output.has_value()) {
    EXPECT_TRUE(output->empty());
    return std::nullopt;
  }
  const std::optional<__int128> id =
      oasm_lib::traits::basic_snippet::failed_assertion_id(output.error());
  EXPECT_TRUE(id.has_value()) << output.error().source;
  // An error that carries no assertion id fails the test and returns -1, so it cannot be mistaken
  // for a halt, which is the empty result.
  return id.value_or(-1);
}

std::optional<__int128> run_witness(const NativeCurrencyWitness& witness) {
  return run_witness(witness, witness.standard_input());
}

constexpr uint64_t kTimestamp = 1'750'000'000'000;
// The earliest release that counts as time-locked; the table has a row one millisecond below it
// that is refused.
constexpr uint64_t kReleased = kTimestamp + kCoinbaseTimeLockPeriod;
// Two amounts of kMax add up to 3.36 * 10^38, above 2^127 but below 2^128, so the sum has its top
// bit set and is refused as negative; kMax plus one coin stays below 2^127 and is refused as too
// large.
constexpr __int128 kMax = NativeCurrencyAmount::kMaxUnits;

TEST(NativeCurrencyTest, BehaviourOnHandBuiltWitnesses) {
  namespace ids = proof_abstractions::oasm::error_ids;
  const __int128 coin = NativeCurrencyAmount::kUnitsPerCoin;
  struct Case {
    std::string name;
    std::vector<Holding> inputs;
    std::vector<Holding> outputs;
    __int128 fee;
    std::optional<__int128> coinbase;
    std::optional<__int128> error;  // absent: the run halts
  };
  // In the rows that test the time-locked share, inputs plus coinbase equal outputs plus fee, so
  // inflation is not what refuses them. The share is half the total output rounded down: with 20
  // in, coinbase 100 and fee 5 the outputs are 115, half is 57, and 58 passes while 56 does not.
  // With 40 of 120 locked, the 20 locked input units would reach the required 60 if they counted,
  // so that row shows they do not.
  const Case kCases[] = {
      {"10 in, 7 + 2 out, fee 1", {{10 * coin}}, {{7 * coin}, {2 * coin}}, coin, {}, {}},
      {"fee 2 makes money",
       {{10 * coin}},
       {{7 * coin}, {2 * coin}},
       2 * coin,
       {},
       ids::kNoInflation},
      {"negative fee with coinbase",
       {},
       {{50, kReleased}, {51}},
       -1,
       100,
       ids::kNegativeFeeWithCoinbase},
      {"negative fee without coinbase", {{10}}, {{11}}, -1, {}, {}},
      {"coinbase 100, 50 time-locked", {}, {{50, kReleased}, {50}}, 0, 100, {}},
      {"coinbase 100, 50 released a millisecond early",
       {},
       {{50, kReleased - 1}, {50}},
       0,
       100,
       ids::kTimeLockedShareTooSmall},
      {"coinbase 100, 49 time-locked",
       {},
       {{49, kReleased}, {51}},
       0,
       100,
       ids::kTimeLockedShareTooSmall},
      {"coinbase 101, 50 time-locked (half rounded down)", {}, {{50, kReleased}, {51}}, 0, 101, {}},
      {"coinbase 100 with input and fee", {{20}}, {{58, kReleased + 5}, {57}}, 5, 100, {}},
      {"coinbase 100 with input and fee, 56 of 115 locked",
       {{20}},
       {{56, kReleased}, {59}},
       5,
       100,
       ids::kTimeLockedShareTooSmall},
      {"coinbase 0 skips the half rule", {{10}}, {{10}}, 0, 0, {}},
      {"coinbase 0 and a negative fee", {{10}}, {{11}}, -1, 0, ids::kNegativeFeeWithCoinbase},
      // The inputs' time-locked sum is dropped: 20 locked input units do not make up for the
      // outputs' share.
      {"time lock on an input, enough locked output",
       {{20, kReleased}},
       {{60, kReleased}, {60}},
       0,
       100,
       {}},
      {"time lock on an input, too little locked output",
       {{20, kReleased}},
       {{40, kReleased}, {80}},
       0,
       100,
       ids::kTimeLockedShareTooSmall},
      {"time lock on an input without coinbase", {{20, kTimestamp + 1}}, {{20}}, 0, {}, {}},
      {"fee is the largest amount", {{kMax}}, {}, kMax, {}, {}},
      {"fee is minus the largest amount", {}, {{kMax}}, -kMax, {}, {}},
      {"fee above the largest amount", {{kMax}, {1}}, {}, kMax + 1, {}, ids::kFeeTooLarge},
      {"fee below minus the largest amount", {}, {{kMax}}, -kMax - 1, {}, ids::kFeeTooSmall},
      {"total output above the largest amount",
       {{kMax}, {coin}},
       {{kMax}, {coin}},
       0,
       {},
       ids::kTotalOutputTooLarge},
      {"total output beyond 2^127",
       {{kMax}, {kMax}},
       {{kMax}, {kMax}},
       0,
       {},
       ids::kTotalOutputNegative},
      {"an output coin above the largest amount",
       {{kMax + 1}},
       {{kMax + 1}},
       0,
       {},
       ids::kCoinAmountTooLarge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NativeCurrencyWitness witness{holding(c.inputs, 1), holding(c.outputs, 2), {}};
    witness.kernel.fee = NativeCurrencyAmount{c.fee};
    // A coinbase of 0 is still set here and differs from an absent one: it skips the time-locked
    // share but forbids a negative fee.
    if (c.coinbase) witness.kernel.coinbase = NativeCurrencyAmount{*c.coinbase};
    witness.kernel.timestamp.millis = BFieldElement(kTimestamp);
    EXPECT_EQ(run_witness(witness), c.error);
  }
}

TEST(NativeCurrencyTest, RefusesWhatTheTransactionDoesNotCommitTo) {
  NativeCurrencyWitness witness{holding({{10}}, 1), holding({{7}, {2}}, 2), {}};
  witness.kernel.fee = NativeCurrencyAmount{1};
  witness.kernel.timestamp.millis = BFieldElement(kTimestamp);
  // The untouched witness must halt first, so the refusals below come from the changed input.
  ASSERT_EQ(run_witness(witness), std::nullopt);
  using proof_abstractions::oasm::boundary::digest_to_standard_input;
  using proof_abstractions::oasm::boundary::type_script_standard_input;
  const Digest kernel = witness.kernel.mast_hash();
  const Digest inputs = witness.salted_input_utxos.hash();
  const Digest outputs = witness.salted_output_utxos.hash();
  // The salted lists swapped, or a digest in natural order instead of reversed.
  EXPECT_EQ(run_witness(witness, type_script_standard_input(kernel, outputs, inputs)),
            proof_abstractions::oasm::error_ids::kSaltedUtxosHashMismatch);
  std::vector<BFieldElement> natural = type_script_standard_input(kernel, inputs, outputs);
  // Words 5 to 9 hold the inputs' digest, which the helper writes reversed; this puts it in
  // natural order and leaves the other two digests alone.
  std::copy(inputs.values.begin(), inputs.values.end(), natural.begin() + 5);
  EXPECT_EQ(run_witness(witness, natural),
            proof_abstractions::oasm::error_ids::kSaltedUtxosHashMismatch);
  // Another kernel's MAST hash: the coinbase leaf does not open against it.
  transaction::transaction_kernel::TransactionKernel other;
  other.fee = NativeCurrencyAmount{2};
  other.timestamp = witness.kernel.timestamp;
  // The private input still comes from the first witness, so its Merkle paths lead to that
  // kernel's root and not to the one claimed here. The raw result is kept because the check is on
  // the kind of error, which run_witness would reduce to an id.
  const auto output = proof_abstractions::oasm::boundary::run(
      native_currency_program(), type_script_standard_input(other.mast_hash(), inputs, outputs),
      witness.nondeterminism());
  ASSERT_FALSE(output.has_value());
  EXPECT_TRUE(output.error()
                  .source.holds<orvik_isa::instruction::InstructionError::VectorAssertionFailed>())
      << output.error().source;
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::type_scripts::native_currency
