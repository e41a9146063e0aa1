/*
 * Checks the generated integrity code in two ways: by its text and by running it. The first tests
 * generate bodies into a fresh library and compare labels, instruction counts, stored subroutines
 * and full listings. The later ones encode host records, place the words in nondeterministic
 * memory, run the snippet with the record's address on the stack and look at the returned size or
 * the error. The text tests pin the exact instructions, so a change to the size code means new
 * counts and listings here even when the behaviour stays the same.
 */
#include "oasm_lib/structure/verify_nd_si_integrity.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/test_records.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"

namespace oasm_lib::structure::verify_nd_si_integrity {
namespace {

using data_type::DataType;
using library::Library;
using lumera::math::encode;
using oasm_object::OasmStruct;
using test_records::BFieldElement;
using test_records::instruction_count;
using test_records::RandomRecords;
using traits::basic_snippet::run_isolated;
using Words = std::vector<BFieldElement>;

// A prefix: the label name of the list's element type follows, so lists with the same element type
// share one loop.
const std::string kLoop = "oasmlib_structure_oasmobject_verify_size_indicators_dyn_elem_sizes___";
// A complete label without a type name, unlike the one for the present case: an absent value has
// no payload whose type could matter.
const std::string kNone = "oasmlib_oasmobject_size_verifier_option_none";
const std::string kSome = "oasmlib_oasmobject_size_verifier_option_some_branch___";
const std::string kEntry = "oasmlib_structure_verify_nd_si_integrity___";

VerifyNdSiIntegrity instance(OasmStruct record) {
  return VerifyNdSiIntegrity(oasm_object::OasmObject::record(std::move(record)));
}

// The body must be non-empty and start with a label; std::get throws if the first instruction is
// of another kind.
std::string label_of(const std::vector<LabelledInstruction>& body) {
  return std::get<LabelledInstruction::Label>(body.front().value).name;
}

// Label → instruction count of the subroutines that generating the body stores.
std::map<std::string, size_t> subroutines(const Library& library) {
  std::map<std::string, size_t> counts;
  for (const auto& body : library.all_external_dependencies()) {
    counts[label_of(body)] = instruction_count(body);
  }
  return counts;
}

TEST(VerifyNdSiIntegrity, TheSixInstancesAndTheirSubroutines) {
  const std::string pair = "tuple_L_u64_tuple_L_MmrMembershipProof_Chunk_R_R";
  // A loop is 12 instructions of head, the element's size code and 13 of tail. Coin's code has 25
  // and Utxo's 28, which gives 50 and 53.
  const std::map<std::string, size_t> utxo_loops = {{kLoop + "Coin", 50}, {kLoop + "Utxo", 53}};
  std::map<std::string, size_t> currency_subroutines = utxo_loops;
  currency_subroutines[kNone] = 3;
  currency_subroutines[kSome + "NativeCurrencyAmount"] = 5;
  std::map<std::string, size_t> removal_subroutines = currency_subroutines;
  // Loops exist for lists whose elements vary in length, here the removal records and the
  // dictionary entries. Lists of digests or u32 values add no subroutine, which is why the chunks
  // and accumulators do not show up.
  removal_subroutines[kLoop + "RemovalRecord"] = 66;
  removal_subroutines[kLoop + pair] = 91;

  struct Case {
    OasmStruct record;
    size_t body_instructions;
    std::map<std::string, size_t> subroutines;
  };
  // The snippet's own template contributes 10 instructions to each body, its leading dup 0 and
  // return included. CollectLockScriptsWitness thus has 36 of size code, 13 more than the 23 of
  // SaltedUtxos, for reading and comparing one more indicator.
  const Case kCases[] = {
      {test_records::native_currency_witness_memory(), 124, currency_subroutines},
      {test_records::salted_utxos(), 33, utxo_loops},
      {test_records::collect_type_scripts_witness(), 85, utxo_loops},
      {test_records::kernel_to_outputs_witness_memory(), 88, utxo_loops},
      {test_records::collect_lock_scripts_witness(), 46, utxo_loops},
      {test_records::removal_records_integrity_witness_memory(), 187, removal_subroutines},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record.name());
    const VerifyNdSiIntegrity snippet = instance(c.record);
    EXPECT_EQ(snippet.entrypoint(), kEntry + c.record.name());
    Library library;
    const std::vector<LabelledInstruction> body = snippet.code(library);
    EXPECT_EQ(label_of(body), snippet.entrypoint());
    EXPECT_EQ(instruction_count(body), c.body_instructions);
    EXPECT_EQ(subroutines(library), c.subroutines);

    // A second generation with the same library stores nothing new.
    const auto stored = library.all_external_dependencies();
    EXPECT_EQ(snippet.code(library), body);
    EXPECT_EQ(library.all_external_dependencies(), stored);

    // Imported, the annotated body joins the subroutines.
    Library program;
    EXPECT_EQ(program.import(snippet), snippet.entrypoint());
    // The extra entry is the snippet's own body, which code() alone returns without storing.
    EXPECT_EQ(program.all_external_dependencies().size(), c.subroutines.size() + 1);
  }
}

TEST(VerifyNdSiIntegrity, CollectLockScriptsWitnessListing) {
  Library library;
  const auto body = instance(test_records::collect_lock_scripts_witness()).code(library);
  // Reads the list length as the loop's counter and starts a size sum at 0. The loop ends with the
  // counter at 0, so pick 2 and pop 2 drop counter and pointer, and addi 1 counts the length word
  // itself.
  const std::string coin_list =
      "read_mem 1 hint remaining_elements = stack[1] addi 2 hint elem_si_ptr = stack[0] "
      "push 0 hint acc_size = stack[0] place 1 call " +
      kLoop + "Coin pick 2 pop 2 addi 1";
  const std::string utxo_list =
      "read_mem 1 hint remaining_elements = stack[1] addi 2 hint elem_si_ptr = stack[0] "
      "push 0 hint acc_size = stack[0] place 1 call " +
      kLoop + "Utxo pick 2 pop 2 addi 1";
  // On the default record 5, 0, 0, 0, 1, 0 the inner list yields size 1, which equals its
  // indicator. Adding that indicator's word and the three salt words gives 5, equal to the outer
  // indicator, and one more for the outer word gives the result 6. The bound 268435456 is 2^28.
  EXPECT_EQ(
      body,
      assembly::parse(
          kEntry +
          "CollectLockScriptsWitness: dup 0 "
          "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 push 268435456 dup 2 lt "
          "assert error_id 180 "
          "push 0 hint size_acc = stack[0] place 1 addi 3 read_mem 1 addi 2 push 268435456 dup 2 "
          "lt assert error_id 180 " +
          utxo_list +
          " dup 1 eq assert error_id 181 add addi 1 addi 3 "
          "dup 1 eq assert error_id 181 add addi 1 "
          "dup 1 pop_count pop 1 swap 1 dup 1 add pop_count pop 1 return"));

  // On entry the stack holds, from the top, the pointer to an element's indicator, the size sum
  // and the remaining count. The count is tested first, so an empty list returns without reading
  // an element.
  const std::string loop_head =
      ": dup 2 push 0 eq skiz return read_mem 1 push 268435456 dup 2 lt assert error_id 210 "
      "addi 2 dup 0 ";
  // Compares the computed size with the element's indicator, then adds indicator + 1 to the sum
  // and the indicator to the pointer, which already stands one word past it. The pointer then
  // rests on the next element's indicator.
  const std::string loop_tail =
      " dup 2 eq assert error_id 211 pick 2 dup 2 add addi 1 place 2 add pick 2 addi -1 "
      "place 2 recurse";
  // The coins lie ahead of the lock script hash, so their list is sized first and the closing addi
  // 5 accounts for the hash.
  const std::string utxo_code =
      "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 hint coins: Pointer = "
      "stack[0] push 268435456 dup 2 lt assert error_id 180 dup 0 " +
      coin_list + " dup 2 eq assert error_id 181 dup 1 add place 2 add addi 1 pick 1 pop 1 addi 5";
  // State elements are one word each, so the size is length * 1 + 1 without a loop. For two
  // elements that is 3, and the coin comes to 3 + 1 + 5 = 9.
  const std::string coin_code =
      "push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 hint state: Pointer = "
      "stack[0] push 268435456 dup 2 lt assert error_id 180 dup 0 read_mem 1 pop 1 push 1 mul "
      "addi 1 dup 2 eq assert error_id 181 dup 1 add place 2 add addi 1 pick 1 pop 1 addi 5";
  EXPECT_EQ(library.all_external_dependencies(),
            (std::vector<std::vector<LabelledInstruction>>{
                assembly::parse(kLoop + "Coin" + loop_head + coin_code + loop_tail),
                assembly::parse(kLoop + "Utxo" + loop_head + utxo_code + loop_tail),
            }));
}

TEST(VerifyNdSiIntegrity, NativeCurrencyWitnessMemoryPassesItsStaticFieldsFirst) {
  Library library;
  const auto body = instance(test_records::native_currency_witness_memory()).code(library);
  // The timestamp (1 word) and the fee (4 words) come first in memory. One addi 5 adds them to the
  // size, the other moves the pointer past them to the coinbase indicator.
  const auto head = assembly::parse(
      kEntry +
      "NativeCurrencyWitnessMemory: dup 0 push 0 hint size_acc = stack[0] place 1 "
      "addi 5 pick 1 addi 5 place 1 read_mem 1 addi 2 hint coinbase: Pointer = stack[0]");
  // Must be fatal: with a shorter body, begin() + head.size() below would run past the end.
  ASSERT_GE(body.size(), head.size());
  EXPECT_EQ(std::vector(body.begin(), body.begin() + head.size()), head);
}

TEST(VerifyNdSiIntegrity, SignatureAndDefaults) {
  const VerifyNdSiIntegrity snippet = instance(test_records::salted_utxos());
  EXPECT_EQ(snippet.inputs(),
            (traits::basic_snippet::StackSignature{{DataType::VoidPointer(), "*struct"}}));
  EXPECT_EQ(snippet.outputs(),
            (traits::basic_snippet::StackSignature{{DataType::U32(), "struct size"}}));
  EXPECT_EQ(snippet.stack_diff(), 0);
  EXPECT_TRUE(snippet.sign_offs().empty());
}

// Secret-input memory: from address 0, each record's encoding length, then the encoding.
orvik_vm::vm::NonDeterminism secret_input_memory(BFieldElement length_address,
                                                 const Words& encoding) {
  orvik_vm::vm::NonDeterminism nd;
  // The length word is not part of the record, so a caller passes length_address + 1 as the
  // record's address.
  nd.ram[length_address] = BFieldElement(encoding.size());
  for (size_t i = 0; i < encoding.size(); ++i) {
    nd.ram[length_address + BFieldElement(1 + i)] = encoding[i];
  }
  return nd;
}

TEST(VerifyNdSiIntegrity, ReturnsTheSizeOfHostEncodedWitnesses) {
  struct Case {
    OasmStruct record;
    // Takes the generator instead of a finished value, so that one case can be encoded anew for
    // each seed.
    std::function<Words(RandomRecords&)> encoding;
  };
  const Case kCases[] = {
      {test_records::native_currency_witness_memory(),
       [](RandomRecords& r) { return encode(r.native_currency_witness_memory()); }},
      {test_records::salted_utxos(), [](RandomRecords& r) { return encode(r.salted_utxos()); }},
      {test_records::collect_type_scripts_witness(),
       [](RandomRecords& r) { return encode(r.collect_type_scripts_witness()); }},
      {test_records::kernel_to_outputs_witness_memory(),
       [](RandomRecords& r) { return encode(r.kernel_to_outputs_witness_memory()); }},
      {test_records::collect_lock_scripts_witness(),
       [](RandomRecords& r) { return encode(r.collect_lock_scripts_witness()); }},
      {test_records::removal_records_integrity_witness_memory(),
       [](RandomRecords& r) { return encode(r.removal_records_integrity_witness_memory()); }},
  };
  for (const Case& c : kCases) {
    const VerifyNdSiIntegrity snippet = instance(c.record);
    for (uint64_t seed = 10; seed < 13; ++seed) {
      SCOPED_TRACE(testing::Message() << c.record.name() << " seed=" << seed);
      // A new generator for each record and seed keeps a failing case reproducible from the trace
      // message alone.
      RandomRecords random(seed);
      const Words words = c.encoding(random);
      // The record starts at 1, right behind its length word at address 0.
      const Words input = {BFieldElement(1)};
      const orvik_vm::vm::NonDeterminism memory = secret_input_memory(BFieldElement(0), words);
      auto state = run_isolated(snippet, input, {}, memory);
      ASSERT_TRUE(state.has_value()) << state.error().to_string();
      // The size covers the whole encoding, inner indicators included, so it has to equal the
      // host's word count.
      EXPECT_EQ(test_records::outputs(*state), Words{BFieldElement(words.size())});
      EXPECT_EQ(state->ram, memory.ram) << "the check writes no memory";
    }
  }
}

TEST(VerifyNdSiIntegrity, RecordAndItsEndMustBeU32Addresses) {
  const VerifyNdSiIntegrity snippet = instance(test_records::collect_lock_scripts_witness());
  // Six words: 5, the salt, 1, 0.
  const Words words = encode(test_records::CollectLockScriptsWitness{});
  ASSERT_EQ(words.size(), 6u);
  const uint64_t k2To32 = uint64_t{1} << 32;

  struct Case {
    std::string name;
    uint64_t address;
    std::optional<uint64_t> failed_u32;  // absent: passes and returns 6
  };
  // The size is 6, so a = 2^32 - 7 ends at 2^32 - 1 and passes, while a = 2^32 - 6 ends at 2^32
  // and fails on the sum. At a = 2^32 the check of a itself fails first; had only the sum been
  // checked, the reported element would be 2^32 + 6.
  const Case kCases[] = {
      {"at address 0", 0, std::nullopt},
      {"ends at 2^32 - 1", k2To32 - 7, std::nullopt},
      {"its last word at 2^32 - 1", k2To32 - 6, k2To32},
      {"at 2^32", k2To32, k2To32},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    orvik_vm::vm::NonDeterminism nd;
    // The addresses are field elements, so memory can hold words at 2^32 and beyond. The size code
    // can read the record there, and the run gets as far as the address checks.
    for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(c.address + i)] = words[i];
    const Words input = {BFieldElement(c.address)};
    auto state = run_isolated(snippet, input, {}, std::move(nd));
    if (!c.failed_u32.has_value()) {
      ASSERT_TRUE(state.has_value()) << state.error().to_string();
      EXPECT_EQ(test_records::outputs(*state), Words{BFieldElement(6)});
    } else {
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(test_records::failed_u32_element(state.error()),
                std::optional(BFieldElement(*c.failed_u32)))
          << state.error().source.to_string();
    }
  }
}

TEST(VerifyNdSiIntegrity, BadIndicatorsStopTheRun) {
  const VerifyNdSiIntegrity snippet = instance(test_records::collect_lock_scripts_witness());
  const Words words = encode(test_records::CollectLockScriptsWitness{});
  struct Case {
    size_t offset;
    uint64_t value;
    std::optional<__int128> error_id;  // absent: failed u32 conversion
  };
  // An indicator of 6 is within the bound but differs from the computed 5, and 2 differs from the
  // list's size 1, so both end in 181. The value 2^28 is the first one that the bound rejects with
  // 180. At 2^32 the lt instruction cannot take its operand as a u32, so the run stops before any
  // assertion is reached.
  const Case kCases[] = {
      {0, 6, 181}, {4, 2, 181}, {0, uint64_t{1} << 28, 180}, {0, uint64_t{1} << 32, std::nullopt}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "word " << c.offset << " = " << c.value);
    Words changed = words;
    changed[c.offset] = BFieldElement(c.value);
    const Words input = {BFieldElement(1)};
    auto state = run_isolated(snippet, input, {}, secret_input_memory(BFieldElement(0), changed));
    ASSERT_FALSE(state.has_value());
    if (c.error_id.has_value()) {
      EXPECT_EQ(test_records::failed_assertion_id(state.error()), c.error_id);
    } else {
      // The reported element is the indicator itself, which shows that the bound check stopped the
      // run and not the address checks.
      EXPECT_EQ(test_records::failed_u32_element(state.error()),
                std::optional(BFieldElement(c.value)));
    }
  }
}

}  // namespace
}  // namespace oasm_lib::structure::verify_nd_si_integrity
