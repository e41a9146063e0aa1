/*
 * Pins the code generated from the record descriptors in two ways. Listings compare field access,
 * size checks and integrity bodies with expected instructions or their number, so a change in
 * generation shows even when behaviour stays the same. The run tests then execute size checks and
 * field access on words from the host encoder, which ties the descriptors to the real encoding.
 * Size checks leave their loops in a Library, so code must be generated before the library's
 * stored bodies are compared or linked.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records {
namespace {

using consensus::transaction::Coin;
using consensus::transaction::SaltedUtxos;
using consensus::transaction::Utxo;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using memory_layout::chunk_dictionary;
using memory_layout::coin;
using memory_layout::salted_utxos;
using memory_layout::utxo;
using oasm_lib::assembly::parse;
using oasm_lib::library::Library;
using oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity;
using oasm_lib::traits::basic_snippet::failed_assertion_id;
using oasm_lib::traits::basic_snippet::outputs;
using oasm_lib::traits::basic_snippet::run_code;
using orvik_isa::instruction::LabelledInstruction;

// Stepping over dynamic field `x` with error id `e`.
std::string step_over(const std::string& x, int e) {
  // Takes a pointer to the indicator and leaves one to the word after the field. With indicator 3
  // at address 0, read_mem leaves the 3 under pointer -1, addi 2 makes that 1, and once 3 is known
  // to be below 2^28, add gives 4.
  return "read_mem 1 addi 2 hint " + x +
         ": Pointer = stack[0] pick 1 push 268435456 dup 1 lt "
         "assert error_id " +
         std::to_string(e) + " add ";
}

TEST(MemoryRecordsTest, FieldAccessListings) {
  struct Case {
    // A reference suffices, as the descriptors are statics that outlive the table.
    const OasmStruct& record;
    std::string field;
    bool with_size;
    std::string listing;
  };
  // The tail of an access with size: unlike step_over it does not add, so the bounded size stays
  // on top of the field's pointer.
  const std::string kBounded185 = "pick 1 push 268435456 dup 1 lt assert error_id 185";
  // Static distances fold into one addi. For utxos that is 3 salt words and the indicator, hence
  // addi 4; with size, addi 3 stops at the indicator to read it, and addi 2 then makes up for the
  // pointer that read_mem moved back.
  const Case kCases[] = {
      {utxo(), "coins", false, "addi 1 hint coins: Pointer = stack[0]"},
      {utxo(), "lock_script_hash", false,
       step_over("coins", 184) + "hint lock_script_hash: Pointer = stack[0]"},
      {utxo(), "lock_script_hash", true,
       step_over("coins", 185) + "hint lock_script_hash: Pointer = stack[0] push 5"},
      {coin(), "state", false, "addi 1 hint state: Pointer = stack[0]"},
      {coin(), "type_script_hash", false,
       step_over("state", 184) + "hint type_script_hash: Pointer = stack[0]"},
      {salted_utxos(), "salt", false, "hint salt: Pointer = stack[0]"},
      {salted_utxos(), "utxos", false, "addi 4 hint utxos: Pointer = stack[0]"},
      {salted_utxos(), "utxos", true,
       "addi 3 read_mem 1 addi 2 hint utxos: Pointer = stack[0] " + kBounded185},
      {kernel_to_outputs_witness_memory(), "receiver_digests", false,
       "addi 1 hint receiver_digests: Pointer = stack[0]"},
      {kernel_to_outputs_witness_memory(), "sender_randomnesses", false,
       step_over("receiver_digests", 184) + "addi 1 hint sender_randomnesses: Pointer = stack[0]"},
      {kernel_to_outputs_witness_memory(), "output_utxos", false,
       step_over("receiver_digests", 184) + step_over("sender_randomnesses", 184) +
           "addi 1 hint output_utxos: Pointer = stack[0]"},
      {native_currency_witness_memory(), "timestamp", false, "hint timestamp: Pointer = stack[0]"},
      {native_currency_witness_memory(), "fee", true, "addi 1 hint fee: Pointer = stack[0] push 4"},
      {native_currency_witness_memory(), "coinbase", false,
       "addi 6 hint coinbase: Pointer = stack[0]"},
      {native_currency_witness_memory(), "coinbase", true,
       "addi 5 read_mem 1 addi 2 hint coinbase: Pointer = stack[0] " + kBounded185},
      {native_currency_witness_memory(), "salted_input_utxos", true,
       "addi 5 " + step_over("coinbase", 185) + step_over("salted_output_utxos", 185) +
           "read_mem 1 addi 2 hint salted_input_utxos: Pointer = stack[0] " + kBounded185},
      {collect_type_scripts_witness(), "salted_input_utxos", true,
       step_over("salted_output_utxos", 185) +
           "read_mem 1 addi 2 hint salted_input_utxos: Pointer = stack[0] " + kBounded185},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record.name() + "." + c.field + (c.with_size ? " with size" : ""));
    const std::vector<LabelledInstruction> code =
        c.with_size ? c.record.get_field_with_size(c.field) : c.record.get_field(c.field);
    // Comparing parsed instructions keeps the spacing of the listings from mattering.
    EXPECT_EQ(code, parse(c.listing));
  }
}

TEST(MemoryRecordsTest, UnknownFieldNameStopsGeneration) {
  // One letter short of a real field: names must match exactly.
  EXPECT_THAT([] { (void)salted_utxos().get_field("utxo"); },
              testing::ThrowsMessage<lumera::Panic>(
                  testing::StrEq("unknown field name `utxo` for type `SaltedUtxos`")));
  // A name that exists only in another record is unknown here.
  EXPECT_THAT([] { (void)kernel_to_outputs_witness_memory().get_field_with_size("fee"); },
              testing::ThrowsMessage<lumera::Panic>(testing::StrEq(
                  "unknown field name `fee` for type `KernelToOutputsWitnessMemory`")));
}

// Reviewed once against the record rules; frozen so that any drift of generated code fails.
constexpr char kCoinCheck[] =
    "push 0 hint size_acc = stack[0] place 1 "
    "read_mem 1 addi 2 hint state: Pointer = stack[0] push 268435456 dup 2 lt assert error_id 180 "
    "dup 0 read_mem 1 pop 1 push 1 mul addi 1 dup 2 eq assert error_id 181 "
    "dup 1 add place 2 add addi 1 pick 1 "
    "pop 1 addi 5";
// The loop returns its pointer, the summed element sizes and the spent count. pick 2 pop 2 drops
// pointer and count, addi 1 adds the list's count word, and the sum must equal the indicator. The
// indicator's value then moves the pointer past the field and, plus one for itself, joins the
// accumulator. The final addi 5 counts the static lock_script_hash.
constexpr char kUtxoCheck[] =
    "push 0 hint size_acc = stack[0] place 1 "
    "read_mem 1 addi 2 hint coins: Pointer = stack[0] push 268435456 dup 2 lt assert error_id 180 "
    "dup 0 read_mem 1 hint remaining_elements = stack[1] addi 2 hint elem_si_ptr = stack[0] "
    "push 0 hint acc_size = stack[0] place 1 "
    "call oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Coin "
    "pick 2 pop 2 addi 1 dup 2 eq assert error_id 181 "
    "dup 1 add place 2 add addi 1 pick 1 "
    "pop 1 addi 5";
// No field follows utxos in memory, so its pointer is consumed by the read instead of being
// duplicated. The salt is stepped over first with addi 3, and its words are counted by the addi 3
// at the end.
constexpr char kSaltedUtxosCheck[] =
    "push 0 hint size_acc = stack[0] place 1 addi 3 "
    "read_mem 1 addi 2 push 268435456 dup 2 lt assert error_id 180 "
    "read_mem 1 hint remaining_elements = stack[1] addi 2 hint elem_si_ptr = stack[0] "
    "push 0 hint acc_size = stack[0] place 1 "
    "call oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___Utxo "
    "pick 2 pop 2 addi 1 dup 1 eq assert error_id 181 add addi 1 "
    "addi 3";
// Each round starts with the element's indicator pointer on top, then the accumulated size, then
// the remaining count; a zero count returns at once, which covers empty lists. An indicator of 11
// at address 8 moves the pointer to 8 + 1 + 11 = 20 and adds 12 to the size. Ids 210 and 211 set
// an element's bad indicator apart from a field's 180 and 181.
std::string loop(const std::string& element, const std::string& element_check) {
  const std::string label =
      "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___" + element;
  return label +
         ": dup 2 push 0 eq skiz return read_mem 1 push 268435456 dup 2 lt assert "
         "error_id 210 addi 2 dup 0 " +
         element_check +
         " dup 2 eq assert error_id 211 pick 2 dup 2 add addi 1 place 2 add pick 2 addi -1 "
         "place 2 recurse";
}
// Starts at the list's count: n digests take 5n + 1 words, so an empty list has size 1.
constexpr char kDigestListCheck[] = "read_mem 1 pop 1 push 5 mul addi 1";

TEST(MemoryRecordsTest, SizeCheckListingsAndTheLoopsTheyStore) {
  struct Case {
    const OasmStruct& record;
    std::string listing;
    std::vector<std::string> stored;  // in label order
  };
  // Coin's check sits inline in its loop, while Utxo's check calls the Coin loop. Any record
  // holding UTXOs therefore stores both loops.
  const std::string coin_loop = loop("Coin", kCoinCheck);
  const std::string utxo_loop = loop("Utxo", kUtxoCheck);
  // Used where another field follows: the size is compared with the indicator, then advances both
  // pointer and accumulator.
  const std::string dynamic_field_tail =
      " dup 2 eq assert error_id 181 dup 1 add place 2 add "
      "addi 1 pick 1 ";
  // The single list is the last thing visited, so no pointer is kept; a u32 takes one word, hence
  // push 1 mul.
  const std::string chunk_check =
      "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 push 268435456 dup 2 lt "
      "assert error_id 180 read_mem 1 pop 1 push 1 mul addi 1 dup 1 eq assert error_id 181 add "
      "addi 1";
  const std::string proof_check =
      "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 push 268435456 dup 2 lt "
      "assert error_id 180 read_mem 1 pop 1 push 5 mul addi 1 dup 1 eq assert error_id 181 add "
      "addi 1";
  // (MmrMembershipProof, Chunk), both parts dynamic: the right part first.
  const std::string inner_pair =
      "dup 0 hint right_si_ptr = stack[0] read_mem 1 hint right_si = stack[1] addi 2 " +
      chunk_check +
      " hint calculated_right = stack[0] dup 1 eq assert error_id 221 addi 1 "
      "hint right_ptr_or_right_si = stack[1] hint right_size_incl_pot_si = stack[0] "
      "pick 1 dup 1 add hint left: Pointer = stack[0] "
      "hint left_si_ptr = stack[0] read_mem 1 addi 2 " +
      proof_check +
      " hint calculated_left = stack[0] dup 1 eq assert error_id 220 addi 1 "
      "hint left_size_incl_si = stack[0] add";
  // (u64, inner pair): the dynamic right part wrapped, the u64 by its static code.
  const std::string entry_pair =
      "dup 0 hint right_si_ptr = stack[0] read_mem 1 hint right_si = stack[1] addi 2 " +
      inner_pair +
      " hint calculated_right = stack[0] dup 1 eq assert error_id 221 addi 1 "
      "hint right_ptr_or_right_si = stack[1] hint right_size_incl_pot_si = stack[0] "
      "pick 1 dup 1 add hint left: Pointer = stack[0] pop 1 push 2 "
      "hint left_size_incl_si = stack[0] add";
  // Part of the loop's label, which the call and the stored body must share.
  const std::string entry = "tuple_L_u64_tuple_L_MmrMembershipProof_Chunk_R_R";
  // KernelToOutputsWitnessMemory is checked from its last declared field back, with the whole
  // SaltedUtxos check nested under an accumulator of its own. ChunkDictionary stores a single
  // loop, because the checks of its inner records contain no loops and are spelled out inside it.
  const Case kCases[] = {
      {coin(), kCoinCheck, {}},
      {utxo(), kUtxoCheck, {coin_loop}},
      {salted_utxos(), kSaltedUtxosCheck, {coin_loop, utxo_loop}},
      {kernel_to_outputs_witness_memory(),
       std::string("push 0 hint size_acc = stack[0] place 1 ") +
           "read_mem 1 addi 2 hint receiver_digests: Pointer = stack[0] push 268435456 dup 2 lt "
           "assert error_id 180 dup 0 " +
           kDigestListCheck + dynamic_field_tail +
           "read_mem 1 addi 2 hint sender_randomnesses: Pointer = stack[0] push 268435456 dup 2 "
           "lt assert error_id 180 dup 0 " +
           kDigestListCheck + dynamic_field_tail +
           "read_mem 1 addi 2 push 268435456 dup 2 lt assert error_id 180 " + kSaltedUtxosCheck +
           " dup 1 eq assert error_id 181 add addi 1",
       {coin_loop, utxo_loop}},
      {chunk_dictionary(),
       "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 push 268435456 dup 2 lt "
       "assert error_id 180 read_mem 1 hint remaining_elements = stack[1] addi 2 "
       "hint elem_si_ptr = stack[0] push 0 hint acc_size = stack[0] place 1 "
       "call oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___" +
           entry + " pick 2 pop 2 addi 1 dup 1 eq assert error_id 181 add addi 1",
       {loop(entry, entry_pair)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record.name());
    // A fresh library per case, or loops stored for an earlier record would show up in this one's
    // list.
    Library library;
    // Must come before the comparison of stored bodies, since generating the check is what stores
    // them.
    EXPECT_EQ(c.record.compute_size_and_assert_valid_size_indicator(library), parse(c.listing));
    std::vector<std::vector<LabelledInstruction>> stored;
    for (const std::string& body : c.stored) stored.push_back(parse(body));
    EXPECT_EQ(library.all_external_dependencies(), stored);
  }
}

// Skips items that do not execute, such as labels, so the pinned counts measure instructions
// alone.
size_t instruction_count(const std::vector<LabelledInstruction>& code) {
  size_t n = 0;
  for (const LabelledInstruction& item : code) n += item.index() == 0 ? 1 : 0;  // an instruction
  return n;
}

TEST(MemoryRecordsTest, IntegrityBodiesOfTheWitnessRecords) {
  struct Case {
    const OasmStruct& record;
    size_t instructions;
  };
  // SaltedUtxos takes 33: the opening dup, 23 for its check and 9 to close. As the only field of
  // CollectLockScriptsWitness it costs 13 more, for reading, bounding and comparing the indicator
  // around it, which gives 46.
  const Case kCases[] = {
      {native_currency_witness_memory(), 124}, {salted_utxos(), 33},
      {collect_type_scripts_witness(), 85},    {kernel_to_outputs_witness_memory(), 88},
      {collect_lock_scripts_witness(), 46},    {removal_records_integrity_witness_memory(), 187},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record.name());
    const VerifyNdSiIntegrity snippet(OasmObject::record(c.record));
    EXPECT_EQ(snippet.entrypoint(),
              "oasmlib_structure_verify_nd_si_integrity___" + c.record.name());
    Library library;
    EXPECT_EQ(instruction_count(snippet.code(library)), c.instructions);
  }
  // The SaltedUtxos body, as the type scripts link it.
  Library library;
  // After the check the size lies above the address. The closing part applies pop_count to the
  // address and to address plus size, drops both results and leaves only the size.
  EXPECT_EQ(
      VerifyNdSiIntegrity(OasmObject::record(salted_utxos())).code(library),
      parse(std::string("oasmlib_structure_verify_nd_si_integrity___SaltedUtxos: dup 0 ") +
            kSaltedUtxosCheck + " dup 1 pop_count pop 1 swap 1 dup 1 add pop_count pop 1 return"));
}

// Runs `code` on `memory` laid at address 0 with the address on the stack; the words left.
tl::expected<std::vector<BFieldElement>, std::optional<__int128>> run_on(
    const std::vector<LabelledInstruction>& code, Library& library,
    const std::vector<BFieldElement>& memory) {
  // The code under test runs straight into halt. Library bodies go behind it, so they are reached
  // only by a call.
  std::vector<LabelledInstruction> program = code;
  program.push_back(parse("halt")[0]);
  for (const auto& body : library.all_external_dependencies()) {
    program.insert(program.end(), body.begin(), body.end());
  }
  orvik_vm::vm::NonDeterminism nd;
  for (size_t i = 0; i < memory.size(); ++i) nd.ram[BFieldElement(i)] = memory[i];
  const BFieldElement address(0);
  auto state = run_code(program, std::span(&address, 1), {}, std::move(nd));
  if (!state) return tl::unexpected(failed_assertion_id(state.error()));
  // The deepest word comes first, so the top of the stack is the last element.
  return outputs(*state);
}

// Consecutive values from distinct bases make a misplaced or reversed digest visible.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}

SaltedUtxos sample_salted_utxos() {
  const Coin amount{digest_of(10),
                    {BFieldElement(1), BFieldElement(2), BFieldElement(3), BFieldElement(4)}};
  const Coin time_lock{digest_of(20), {BFieldElement(99)}};
  // The second UTXO has no coins, so the Coin loop also meets a count of zero.
  return SaltedUtxos{{Utxo{digest_of(30), {amount, time_lock}}, Utxo{digest_of(40), {}}},
                     {BFieldElement(7), BFieldElement(8), BFieldElement(9)}};
}

TEST(MemoryRecordsTest, SizeChecksOfHostEncodedRecords) {
  const std::vector<BFieldElement> coin_words =
      lumera::math::encode(Coin{digest_of(1), {BFieldElement(5), BFieldElement(6)}});
  ASSERT_EQ(coin_words[0], BFieldElement(3));  // the state indicator: count and 2 elements
  // 42 words: salt at 0 to 2, list indicator 38 at 3, count 2 at 4. The first UTXO has 28 words
  // behind its indicator at 5, the second 7 behind its indicator at 34.
  const std::vector<BFieldElement> salted_words =
      consensus::transaction::encode_salted_utxos(sample_salted_utxos());
  // Takes the words by value, so each case alters a copy; at() throws for a position outside the
  // record.
  const auto with = [](std::vector<BFieldElement> words, size_t at, uint64_t value) {
    words.at(at) = BFieldElement(value);
    return words;
  };
  struct Case {
    std::string name;
    const OasmStruct& record;
    std::vector<BFieldElement> memory;
    std::optional<__int128> error;  // absent: passes with the record's size
  };
  // With two state elements the computed size is 2 + 1 = 3, so indicators 4 and 2 both fail with
  // 181. 2^28 - 1 still passes the strict bound and fails the comparison, while 2^28 stops at the
  // bound with 180. In the nested record the id tells which level noticed: 210 and 211 come from
  // the loop over UTXOs, 180 from the check of the UTXO itself.
  const Case kCases[] = {
      {"coin", coin(), coin_words, std::nullopt},
      {"coin, indicator 4 for 3 words", coin(), with(coin_words, 0, 4), 181},
      {"coin, indicator 2 for 3 words", coin(), with(coin_words, 0, 2), 181},
      {"coin, indicator 2^28", coin(), with(coin_words, 0, uint64_t{1} << 28), 180},
      {"coin, indicator 2^28 - 1", coin(), with(coin_words, 0, (uint64_t{1} << 28) - 1), 181},
      {"salted utxos", salted_utxos(), salted_words, std::nullopt},
      {"salted utxos, list indicator one short", salted_utxos(),
       with(salted_words, 3, salted_words[3].value() - 1), 181},
      {"salted utxos, utxo indicator 2^28", salted_utxos(),
       with(salted_words, 5, uint64_t{1} << 28), 210},
      {"salted utxos, utxo indicator one more", salted_utxos(),
       with(salted_words, 5, salted_words[5].value() + 1), 211},
      // The first UTXO: indicator at 5, its coin list's indicator at 6, the list at 7.
      {"salted utxos, coin list indicator 2^28", salted_utxos(),
       with(salted_words, 6, uint64_t{1} << 28), 180},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Library library;
    // The library goes in by reference and is read only inside run_on, after the first argument
    // has been evaluated and has filled it.
    const auto result =
        run_on(c.record.compute_size_and_assert_valid_size_indicator(library), library, c.memory);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result.has_value());
      // A single word is left, the size of the whole record, so neither the pointer nor loop state
      // remains.
      EXPECT_EQ(*result, std::vector<BFieldElement>{BFieldElement(c.memory.size())});
    }
  }
}

TEST(MemoryRecordsTest, FieldAccessFindsTheHostEncodersFields) {
  const SaltedUtxos salted = sample_salted_utxos();
  const std::vector<BFieldElement> words = consensus::transaction::encode_salted_utxos(salted);
  // SaltedUtxos.utxos → the list; its first element's Utxo.lock_script_hash (behind the
  // element's indicator) → the digest; read it.
  std::vector<LabelledInstruction> code = salted_utxos().get_field("utxos");
  // The list starts at address 4, so this gives 6, the first word of the first UTXO.
  const auto more = parse("addi 2");  // past the list's count and the first element's indicator
  code.insert(code.end(), more.begin(), more.end());
  // Reads the coins indicator, 22, at 6 and steps to 7 + 22 = 29, where the digest starts.
  const auto hash = utxo().get_field("lock_script_hash");
  code.insert(code.end(), hash.begin(), hash.end());
  // read_mem goes downward, so the pointer first moves to the digest's last word: 29 + 4 = 33. It
  // ends at 28 on top of the stack, and pop 1 removes it.
  const auto read = parse("addi 4 read_mem 5 pop 1");
  code.insert(code.end(), read.begin(), read.end());
  Library library;
  const auto result = run_on(code, library, words);
  ASSERT_TRUE(result.has_value());
  const Digest& expected = salted.utxos[0].lock_script_hash;
  // read_mem 5 from the last word leaves element 0 on top.
  EXPECT_EQ(*result, std::vector<BFieldElement>(expected.values.rbegin(), expected.values.rend()));
}

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records
