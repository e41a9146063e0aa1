// Listings of the size code and the field access: the MMR accumulator's and the witness
// records' code as it enters program digests.
#include "oasm_lib/structure/oasm_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"
#include "oasm_lib/structure/test_records.h"

namespace oasm_lib::structure::oasm_object {
namespace {

using auto_generated_oasm_object_implementations::mmr_accumulator;
using data_type::DataType;
using library::Library;
using testing::HasSubstr;

std::vector<LabelledInstruction> listing(std::string_view text) { return assembly::parse(text); }

// The library lives only for this call, so loops and branches stored in it are lost. That suits
// listings of code without calls; tests that look at stored bodies keep a library of their own.
std::vector<LabelledInstruction> size_code(const OasmObject& object) {
  Library library;
  return object.compute_size_and_assert_valid_size_indicator(library);
}

// With a the address and v the peaks' indicator, the code keeps a running size below the walking
// pointer. It reads v at a, moves to a + 1, asserts v < 2^28 (id 180), computes 1 + 5·count from
// the list itself and asserts that this equals v (id 181). Then it adds up v, one word for the
// indicator and the 2 words of leaf_count. For 3 peaks v is 16 and the result 19. The bound comes
// first, so an indicator of 2^28 reports 180, not 181.
TEST(OasmObject, MmrAccumulatorSizeCodeIsTheFixedListing) {
  Library library;
  EXPECT_EQ(mmr_accumulator().compute_size_and_assert_valid_size_indicator(library),
            listing("push 0 hint size_acc = stack[0] place 1 read_mem 1 addi 2 "
                    "hint peaks: Pointer = stack[0] push 268435456 dup 2 lt assert error_id 180 "
                    "dup 0 read_mem 1 pop 1 push 5 mul addi 1 dup 2 eq assert error_id 181 "
                    "dup 1 add place 2 add addi 1 pick 1 pop 1 addi 2"));
  // A digest has a static length, so the peaks' size is one multiplication; without a loop there
  // is no body to store.
  EXPECT_TRUE(library.all_external_dependencies().empty());
}

// peaks is declared last and so lies first: its indicator v is at a, its data at a + 1 and
// leaf_count at a + 1 + v. For 2 peaks v is 11 and leaf_count is at a + 12.
TEST(OasmObject, MmrAccumulatorFieldAccessListings) {
  const OasmStruct& mmr = mmr_accumulator();
  EXPECT_EQ(mmr.name(), "FakeMmrAccumulator");
  // The indicator is stepped over without being read, so no bound is asserted here.
  EXPECT_EQ(mmr.get_field("peaks"), listing("addi 1 hint peaks: Pointer = stack[0]"));
  // To reach leaf_count the pointer advances by the indicator's value, which is asserted below
  // 2^28 before the add.
  EXPECT_EQ(mmr.get_field("leaf_count"),
            listing("read_mem 1 addi 2 hint peaks: Pointer = stack[0] pick 1 push 268435456 "
                    "dup 1 lt assert error_id 184 add hint leaf_count: Pointer = stack[0]"));
  EXPECT_EQ(mmr.get_field_with_size("leaf_count"),
            listing("read_mem 1 addi 2 hint peaks: Pointer = stack[0] pick 1 push 268435456 "
                    "dup 1 lt assert error_id 185 add hint leaf_count: Pointer = stack[0] "
                    "push 2"));
  // Here the indicator is itself the answer: it is read, bounded and left on top of the address
  // instead of being added to it.
  EXPECT_EQ(mmr.get_field_with_size("peaks"),
            listing("read_mem 1 addi 2 hint peaks: Pointer = stack[0] pick 1 push 268435456 "
                    "dup 1 lt assert error_id 185"));
  // dup 0 keeps the address of peaks, pick 2 fetches the indicator from below the two copies, and
  // the sum is the address of leaf_count, which ends on top.
  EXPECT_EQ(mmr.destructure(),
            listing("read_mem 1 addi 2 hint peaks: Pointer = stack[0] dup 0 pick 2 "
                    "push 268435456 dup 1 lt assert error_id 183 add "
                    "hint leaf_count: Pointer = stack[0]"));
}

// Names match only in full and with their case: a prefix, an empty name and a capital letter are
// refused. The lookup fails while code is generated, before a VM runs.
TEST(OasmObject, UnknownFieldNamesAbortWithTheRecordsName) {
  const OasmStruct& mmr = mmr_accumulator();
  const OasmStruct witness = test_records::native_currency_witness_memory();
  struct Case {
    std::function<void()> generate;
    std::string message;
  };
  const Case kCases[] = {
      {[&] { (void)mmr.get_field("peak"); },
       "unknown field name `peak` for type `FakeMmrAccumulator`"},
      {[&] { (void)mmr.get_field_with_size(""); },
       "unknown field name `` for type `FakeMmrAccumulator`"},
      {[&] { (void)witness.get_field("Fee"); },
       "unknown field name `Fee` for type `NativeCurrencyWitnessMemory`"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_THAT(c.generate, testing::ThrowsMessage<lumera::Panic>(testing::StrEq(c.message)));
  }
  EXPECT_THAT(
      [] {
        (void)OasmStruct("Twice", {{"a", OasmObject::primitive(DataType::U32())},
                                   {"a", OasmObject::primitive(DataType::U64())}});
      },
      testing::ThrowsMessage<lumera::Panic>(HasSubstr("duplicate field name `a`")));
}

// In memory the order is timestamp (1 word at a), fee (4 words at a + 1), coinbase (indicator at a
// + 5, data at a + 6), then the two UTXO fields. Up to the coinbase the offsets are constants, so
// the code is a single addi, or nothing for offset 0.
TEST(OasmObject, WitnessRecordFieldAccessListings) {
  const OasmStruct witness = test_records::native_currency_witness_memory();
  EXPECT_EQ(witness.get_field("timestamp"), listing("hint timestamp: Pointer = stack[0]"));
  EXPECT_EQ(witness.get_field("fee"), listing("addi 1 hint fee: Pointer = stack[0]"));
  EXPECT_EQ(witness.get_field("coinbase"), listing("addi 6 hint coinbase: Pointer = stack[0]"));
  EXPECT_EQ(witness.get_field_with_size("fee"),
            listing("addi 1 hint fee: Pointer = stack[0] push 4"));
  // Behind the coinbase the offset depends on memory: its indicator v is read at a + 5, giving a +
  // 6 + v, and one more word skips the field's own indicator. An absent coinbase has v = 1, so the
  // data starts at a + 8.
  EXPECT_EQ(witness.get_field("salted_output_utxos"),
            listing("addi 5 read_mem 1 addi 2 hint coinbase: Pointer = stack[0] pick 1 "
                    "push 268435456 dup 1 lt assert error_id 184 add "
                    "addi 1 hint salted_output_utxos: Pointer = stack[0]"));

  // Salt lies first, the UTXO list behind its indicator at address + 3.
  const OasmStruct salted = test_records::salted_utxos();
  EXPECT_EQ(salted.get_field("salt"), listing("hint salt: Pointer = stack[0]"));
  EXPECT_EQ(salted.get_field("utxos"), listing("addi 4 hint utxos: Pointer = stack[0]"));
}

// These names go into the labels under which the library stores a body once, so two types with the
// same name would share that code.
TEST(OasmObject, LabelNames) {
  struct Case {
    OasmObject object;
    std::string label_name;
  };
  const Case kCases[] = {
      {OasmObject::primitive(DataType::U64()), "u64"},
      {OasmObject::primitive(DataType::Digest()), "digest"},
      {OasmObject::record(test_records::utxo()), "Utxo"},
      {test_records::native_currency_amount(), "NativeCurrencyAmount"},
      {test_records::chunk_dictionary_entry(), "tuple_L_u64_tuple_L_MmrMembershipProof_Chunk_R_R"},
      {OasmObject::list(OasmObject::primitive(DataType::Bfe())), "list_LbfeR"},
      {OasmObject::option(test_records::native_currency_amount()), "option_LNativeCurrencyAmountR"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.object.label_name(), c.label_name);
}

// The length is known when code is generated, so the object's words are not read. The pair adds up
// 2 + 3 = 5 words, and a record without fields has length 0 rather than none.
TEST(OasmObject, StaticTypesDropTheAddressAndPushTheirLength) {
  struct Case {
    OasmObject object;
    uint64_t length;
  };
  const Case kCases[] = {
      {OasmObject::primitive(DataType::Digest()), 5},
      {test_records::native_currency_amount(), 4},
      {OasmObject::primitive(DataType::U64()), 2},
      {OasmObject::primitive(DataType::Bfe()), 1},
      // A pair and a record all of whose parts are static are static themselves.
      {OasmObject::pair(OasmObject::primitive(DataType::U64()),
                        OasmObject::primitive(DataType::Xfe())),
       5},
      {OasmObject::record(OasmStruct("Empty", {})), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.object.label_name());
    EXPECT_EQ(c.object.static_length(), std::optional<uint64_t>(c.length));
    EXPECT_EQ(size_code(c.object), listing(fmt::format("pop 1 push {}", c.length)));
  }
  // Utxo holds a list of coins, and one part without a static length takes it away from the whole
  // record.
  EXPECT_EQ(OasmObject::record(test_records::utxo()).static_length(), std::nullopt);
  EXPECT_THAT([] { (void)OasmObject::primitive(DataType::List(DataType::U32())); },
              testing::ThrowsMessage<lumera::Panic>(HasSubstr("not a primitive type")));
}

// The pointer left by read_mem is popped, and 5·n + 1 covers the elements and the count word. The
// count itself is not asserted.
TEST(OasmObject, ListOfStaticElementsMultipliesTheCount) {
  EXPECT_EQ(size_code(OasmObject::list(OasmObject::primitive(DataType::Digest()))),
            listing("read_mem 1 pop 1 push 5 mul addi 1"));
}

// (d == 0) + (d == 1) is 1 just for the two valid discriminants, so one assert covers both. The 1
// pushed next works as an else flag: for d = 1 the first call consumes it and leaves size 4 and a
// 0, so the second call is skipped; for d = 0 the first call is skipped and the second replaces
// the address with 0. The final addi 1 counts the discriminant, giving 5 or 1.
TEST(OasmObject, OptionalValueBranchesAreStoredOnceForAllValues) {
  Library library;
  const OasmObject amount = test_records::native_currency_amount();
  EXPECT_EQ(
      OasmObject::option(amount).compute_size_and_assert_valid_size_indicator(library),
      listing("read_mem 1 addi 2 dup 1 push 0 eq dup 2 push 1 eq add assert error_id 200 "
              "push 1 pick 2 push 1 eq skiz "
              "call oasmlib_oasmobject_size_verifier_option_some_branch___NativeCurrencyAmount "
              "skiz call oasmlib_oasmobject_size_verifier_option_none addi 1"));
  (void)OasmObject::option(OasmObject::primitive(DataType::U64()))
      .compute_size_and_assert_valid_size_indicator(library);
  // Sorted by label: "none" < "some_branch___N…" < "some_branch___u…".
  EXPECT_EQ(library.all_external_dependencies(),
            (std::vector<std::vector<LabelledInstruction>>{
                listing("oasmlib_oasmobject_size_verifier_option_none: pop 1 push 0 return"),
                listing("oasmlib_oasmobject_size_verifier_option_some_branch___"
                        "NativeCurrencyAmount: pop 1 pop 1 push 4 push 0 return"),
                listing("oasmlib_oasmobject_size_verifier_option_some_branch___u64: "
                        "pop 1 pop 1 push 2 push 0 return"),
            }));
}

TEST(OasmObject, ListLoopOfAnElementTypeIsStoredOnce) {
  // Two records that both hold lists of Utxo share one loop body.
  Library library;
  (void)OasmObject::record(test_records::salted_utxos())
      .compute_size_and_assert_valid_size_indicator(library);
  // Coin and Utxo vary in size, so lists of them are walked by loops; the list of single words in
  // a coin is a multiplication and adds no body.
  const auto before = library.all_external_dependencies();
  ASSERT_EQ(before.size(), 2u);  // the Coin and Utxo loops
  (void)OasmObject::record(test_records::collect_type_scripts_witness())
      .compute_size_and_assert_valid_size_indicator(library);
  // Comparing the bodies, not just their number, shows that the second record neither added a loop
  // nor altered a stored one.
  EXPECT_EQ(library.all_external_dependencies(), before);
}

}  // namespace
}  // namespace oasm_lib::structure::oasm_object
