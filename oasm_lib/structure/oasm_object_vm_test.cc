// The size code and the field access run on the VM over records that the host codec encoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"
#include "oasm_lib/structure/oasm_object.h"
#include "oasm_lib/structure/test_records.h"

namespace oasm_lib::structure::oasm_object {
namespace {

using auto_generated_oasm_object_implementations::mmr_accumulator;
using auto_generated_oasm_object_implementations::mmr_accumulator_object;
using data_type::DataType;
using library::Library;
using lumera::math::encode;
using test_records::BFieldElement;
using test_records::failed_assertion_id;
using test_records::failed_u32_element;
using test_records::outputs;
using test_records::RandomRecords;
using test_records::run_on_object;

// Far from address 0, so that an offset mistaken for an address shows.
const BFieldElement kAddress((uint64_t{3} << 32) + 7);

using Words = std::vector<BFieldElement>;

// The size code's result on `words` at kAddress, or the failing error's description.
struct SizeRun {
  std::optional<BFieldElement> size;
  std::optional<__int128> error_id;
  // The word that an instruction refused as a u32. lt takes u32 operands, so an indicator of 2^32
  // or more fails there, before its bound assert is reached.
  std::optional<BFieldElement> failed_u32;
  std::string error;
};

// Generates the size code, runs it and sorts the outcome. Success fills size and failure leaves it
// absent, so a test can compare size in both cases.
SizeRun run_size_code(const OasmObject& object, const Words& words) {
  Library library;
  // Generation must come before the run: it fills the library with the loops and branches that
  // run_on_object appends to the program.
  const auto code = object.compute_size_and_assert_valid_size_indicator(library);
  auto state = run_on_object(code, library, kAddress, words);
  SizeRun run;
  if (state.has_value()) {
    const Words out = outputs(*state);
    EXPECT_EQ(out.size(), 1u) << "the size code leaves exactly the size";
    // The EXPECT above does not stop the function, so an empty result is guarded before back().
    if (!out.empty()) run.size = out.back();
  } else {
    run.error_id = failed_assertion_id(state.error());
    run.failed_u32 = failed_u32_element(state.error());
    run.error = state.error().source.to_string();
  }
  return run;
}

OasmObject rec(OasmStruct s) { return OasmObject::record(std::move(s)); }

// The host's encoding is the yardstick: the size found in the VM must equal the number of words
// the codec wrote. A failed indicator check would leave size absent, so the comparison also shows
// that the checks accept valid records.
TEST(OasmObjectVm, SizeOfHostEncodedRecordsIsTheEncodingLength) {
  struct Case {
    std::string name;
    OasmObject object;
    std::function<Words(RandomRecords&)> encoding;
  };
  const Case kCases[] = {
      {"SaltedUtxos", rec(test_records::salted_utxos()),
       [](RandomRecords& r) { return encode(r.salted_utxos()); }},
      {"RemovalRecord", rec(test_records::removal_record()),
       [](RandomRecords& r) { return encode(r.removal_record()); }},
      {"MmrAccumulator", mmr_accumulator_object(),
       [](RandomRecords& r) { return encode(r.mmr_accumulator()); }},
      {"optional amount", OasmObject::option(test_records::native_currency_amount()),
       [](RandomRecords& r) { return encode(r.maybe_amount()); }},
      {"list of digests", OasmObject::list(OasmObject::primitive(DataType::Digest())),
       [](RandomRecords& r) { return encode(r.digests()); }},
      {"NativeCurrencyWitnessMemory", rec(test_records::native_currency_witness_memory()),
       [](RandomRecords& r) { return encode(r.native_currency_witness_memory()); }},
      {"CollectTypeScriptsWitness", rec(test_records::collect_type_scripts_witness()),
       [](RandomRecords& r) { return encode(r.collect_type_scripts_witness()); }},
      {"KernelToOutputsWitnessMemory", rec(test_records::kernel_to_outputs_witness_memory()),
       [](RandomRecords& r) { return encode(r.kernel_to_outputs_witness_memory()); }},
      {"CollectLockScriptsWitness", rec(test_records::collect_lock_scripts_witness()),
       [](RandomRecords& r) { return encode(r.collect_lock_scripts_witness()); }},
      {"RemovalRecordsIntegrityWitnessMemory",
       rec(test_records::removal_records_integrity_witness_memory()),
       [](RandomRecords& r) { return encode(r.removal_records_integrity_witness_memory()); }},
  };
  for (const Case& c : kCases) {
    // Seed 0 with lists of at most one element, then longer lists; max_len 0 gives all-empty.
    for (const auto& [seed, max_len] :
         std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}}) {
      SCOPED_TRACE(testing::Message() << c.name << " seed=" << seed << " max_len=" << max_len);
      // A fresh generator for each pair makes a failing case depend only on the traced seed and
      // max_len, not on the cases before it.
      RandomRecords random(seed, max_len);
      const Words words = c.encoding(random);
      const SizeRun run = run_size_code(c.object, words);
      EXPECT_EQ(run.size, std::optional(BFieldElement(words.size()))) << run.error;
    }
  }
}

// Nestings built directly from lists, optional values and pairs, without a record around them. The
// list of lists shows how the size adds up: one word for the outer count, then 1 + 1, 1 + 4 and 1
// + 2 words for the elements with their indicators, 11 in all.
TEST(OasmObjectVm, CompositesOfTheFrameworkTypes) {
  using lumera::tip5::Digest;
  const OasmObject u32 = OasmObject::primitive(DataType::U32());
  const OasmObject u64 = OasmObject::primitive(DataType::U64());
  const OasmObject digest = OasmObject::primitive(DataType::Digest());
  const Digest d{
      {BFieldElement(1), BFieldElement(2), BFieldElement(3), BFieldElement(4), BFieldElement(5)}};
  struct Case {
    std::string name;
    OasmObject object;
    Words words;
  };
  const Case kCases[] = {
      {"list of lists", OasmObject::list(OasmObject::list(u32)),
       encode(std::vector<std::vector<uint32_t>>{{}, {1, 2, 3}, {4}})},
      {"list of optional values", OasmObject::list(OasmObject::option(u64)),
       encode(std::vector<std::optional<uint64_t>>{std::nullopt, 9, std::nullopt})},
      {"optional list", OasmObject::option(OasmObject::list(digest)),
       encode(std::optional(std::vector<Digest>{d, d}))},
      {"pair with a static right part", OasmObject::pair(OasmObject::list(u32), u64),
       encode(std::pair<std::vector<uint32_t>, uint64_t>({5, 6}, 7))},
      {"pair of two lists", OasmObject::pair(OasmObject::list(u32), OasmObject::list(digest)),
       encode(std::pair<std::vector<uint32_t>, std::vector<Digest>>({8}, {d}))},
      {"list of pairs", OasmObject::list(OasmObject::pair(u64, OasmObject::list(u32))),
       encode(std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{{1, {2}}, {3, {}}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SizeRun run = run_size_code(c.object, c.words);
    EXPECT_EQ(run.size, std::optional(BFieldElement(c.words.size()))) << run.error;
  }

  // The static right part (u64) lies bare in front of the left part's indicator.
  Words changed = kCases[3].words;
  // Words 0 and 1 are the u64, word 2 is the left list's indicator: a count and two elements, so
  // 3. The assert pins that layout before the word is changed.
  ASSERT_EQ(changed[2], BFieldElement(3));
  changed[2] = BFieldElement(4);
  // 4 no longer equals the computed size 3; id 220 marks a mismatch in the left part of a pair,
  // 221 one in the right part.
  EXPECT_EQ(run_size_code(kCases[3].object, changed).error_id, std::optional<__int128>(220));
}

// The expected size is part of the case, because for the unchecked count it is not the number of
// words placed in memory.
TEST(OasmObjectVm, SizesAtTheEdges) {
  const OasmObject digests = OasmObject::list(OasmObject::primitive(DataType::Digest()));
  const OasmObject utxos = OasmObject::list(rec(test_records::utxo()));
  const OasmObject amount = OasmObject::option(test_records::native_currency_amount());
  struct Case {
    std::string name;
    OasmObject object;
    Words words;
    BFieldElement size;
  };
  // An empty list is its count word alone, whether or not its elements would carry indicators. One
  // word is also enough for the count 2^40: with static elements the size code multiplies and does
  // not visit the elements.
  const Case kCases[] = {
      {"empty list of variable elements", utxos, {BFieldElement(0)}, BFieldElement(1)},
      {"empty list of static elements", digests, {BFieldElement(0)}, BFieldElement(1)},
      // The count of static elements is not checked: 1 + n·s in the field.
      {"unchecked count",
       digests,
       {BFieldElement(uint64_t{1} << 40)},
       BFieldElement(1) + BFieldElement(5) * BFieldElement(uint64_t{1} << 40)},
      {"absent amount", amount, {BFieldElement(0)}, BFieldElement(1)},
      {"present amount", amount, encode(std::optional(test_records::NativeCurrencyAmount{7})),
       BFieldElement(5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SizeRun run = run_size_code(c.object, c.words);
    EXPECT_EQ(run.size, std::optional(c.size)) << run.error;
  }
}

// One word of a valid record changed, and the check that catches it.
TEST(OasmObjectVm, EachCheckCatchesAOneWordChange) {
  using test_records::NativeCurrencyAmount;
  // The bound is exclusive, so this is the smallest value that ids 180 and 210 refuse.
  const BFieldElement kBound(kSizeIndicatorBound);

  // CollectLockScriptsWitness with no UTXOs: 5 (indicator of its field), salt, 1, 0.
  const Words empty_lock_witness = encode(test_records::CollectLockScriptsWitness{});
  // Word 0 is 5 because it covers the 3 salt words, the list's indicator and its count; word 4,
  // that inner indicator, is 1.
  ASSERT_EQ(empty_lock_witness.size(), 6u);

  test_records::NativeCurrencyWitnessMemory currency_witness;
  // A present coinbase makes the discriminant 1, followed by the 4 words of the amount.
  currency_witness.coinbase = NativeCurrencyAmount{9};
  // timestamp 0, fee 1..4, coinbase indicator 5, its discriminant 6.
  const Words currency_words = encode(currency_witness);

  // One UTXO with one coin: salt 0..2, list indicator 3, count 4, the UTXO's indicator 5.
  test_records::SaltedUtxos salted;
  // The coin takes 9 words (indicator, state of 3, hash of 5), the coin list 11 (count, indicator,
  // coin) and the UTXO 17 (indicator, list, hash), so word 5 holds 17.
  salted.utxos.push_back({{}, {test_records::Coin{{}, {BFieldElement(1), BFieldElement(2)}}}});
  const Words salted_words = encode(salted);

  // One dictionary entry: target_chunks indicator 0, dictionary indicator 1, count 2, the
  // entry's indicator 3, the indicator of its right part (proof, chunk) 4; inside that the
  // chunk's indicator 5, the chunk, then the proof's indicator.
  test_records::RemovalRecord removal;
  test_records::Chunk chunk{{11, 12, 13}};
  lumera::util_types::mmr::MmrMembershipProof proof{{lumera::tip5::Digest()}};
  removal.target_chunks.dictionary.push_back({77, {proof, chunk}});
  const Words removal_words = encode(removal);
  // The chunk's encoding is 5 words (indicator, count, three indices), so the proof's indicator is
  // word 11. It holds 7: an indicator, a count and one digest.
  const size_t proof_indicator = 5 + 1 + encode(chunk).size();
  // Checks the computed offset against the host's words before the cases rely on it.
  ASSERT_EQ(removal_words[proof_indicator], BFieldElement(encode(proof).size()));

  struct Case {
    std::string name;
    OasmObject object;
    Words words;
    size_t offset;
    BFieldElement value;
    std::optional<__int128> error_id;  // absent: a failed u32 conversion of `value`
  };
  const OasmObject lock = rec(test_records::collect_lock_scripts_witness());
  const OasmObject currency = rec(test_records::native_currency_witness_memory());
  const OasmObject salted_object = rec(test_records::salted_utxos());
  const OasmObject removal_object = rec(test_records::removal_record());
  // Where a word meets more than one check, the order decides which id is seen. 2^28 - 1 passes
  // the bound and then fails the comparison with 5. A wrong inner indicator fails while the outer
  // field's size is still being computed, before the outer indicator is compared. Pair indicators
  // are compared but not bounded, so 2^28 gives the mismatch id 221.
  const Case kCases[] = {
      {"record indicator at the bound", lock, empty_lock_witness, 0, kBound, 180},
      {"record indicator just below the bound", lock, empty_lock_witness, 0,
       kBound - BFieldElement(1), 181},
      {"record indicator too large", lock, empty_lock_witness, 0, BFieldElement(6), 181},
      {"inner list indicator", lock, empty_lock_witness, 4, BFieldElement(2), 181},
      {"record indicator not a u32", lock, empty_lock_witness, 0, BFieldElement(uint64_t{1} << 32),
       std::nullopt},
      {"discriminant 2", currency, currency_words, 6, BFieldElement(2), 200},
      {"list element indicator at the bound", salted_object, salted_words, 5, kBound, 210},
      {"list element indicator off by one", salted_object, salted_words, 5,
       salted_words[5] + BFieldElement(1), 211},
      {"list element indicator not a u32", salted_object, salted_words, 5,
       BFieldElement(BFieldElement::kP - 1), std::nullopt},
      {"pair's right indicator", removal_object, removal_words, 4,
       removal_words[4] - BFieldElement(1), 221},
      {"inner pair's right indicator", removal_object, removal_words, 5,
       removal_words[5] + BFieldElement(1), 221},
      {"inner pair's left indicator", removal_object, removal_words, proof_indicator,
       removal_words[proof_indicator] + BFieldElement(1), 220},
      {"pair indicators have no bound", removal_object, removal_words, 4, kBound, 221},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Running the untouched words first ties the failure below to the one changed word.
    ASSERT_EQ(run_size_code(c.object, c.words).size, std::optional(BFieldElement(c.words.size())))
        << "the unchanged record is valid";
    Words changed = c.words;
    // An offset past the end would write outside the vector, so such a case stops the test here.
    ASSERT_LT(c.offset, changed.size());
    changed[c.offset] = c.value;
    const SizeRun run = run_size_code(c.object, changed);
    EXPECT_EQ(run.size, std::nullopt);
    if (c.error_id.has_value()) {
      EXPECT_EQ(run.error_id, c.error_id) << run.error;
    } else {
      // No assert was reached in this case, so there is no id to compare; the error carries the
      // refused word, which must be the one written.
      EXPECT_EQ(run.failed_u32, std::optional(c.value)) << run.error;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Field access, against the host's layout of the fields' own encodings.

struct HostField {
  std::string name;
  // The field's own words, without the indicator that the record puts in front of them.
  Words encoding;
  // Must agree with the record type: it decides whether place() puts an indicator in front of the
  // field.
  bool has_static_length;
};

struct PlacedField {
  // Where the data starts, behind the indicator if there is one; this is the address that
  // get_field has to leave.
  BFieldElement data_address;
  BFieldElement size;
};

// `fields` in memory order; also checks that they make up `record`.
std::vector<PlacedField> place(const std::vector<HostField>& fields, const Words& record) {
  // Rebuilds the record while noting addresses. For an MMR accumulator with 2 peaks the indicator
  // 11 is word 0, peaks is placed at kAddress + 1 with size 11, and leaf_count at kAddress + 12
  // with size 2.
  std::vector<PlacedField> placed;
  Words concatenated;
  for (const HostField& f : fields) {
    if (!f.has_static_length) concatenated.emplace_back(f.encoding.size());
    // The address is taken after the indicator is appended and before the data is, so the current
    // length is the data's offset.
    placed.push_back(
        {kAddress + BFieldElement(concatenated.size()), BFieldElement(f.encoding.size())});
    concatenated.insert(concatenated.end(), f.encoding.begin(), f.encoding.end());
  }
  // Fields listed out of order or with a wrong length flag would give false expected addresses;
  // comparing the rebuilt words with the host's record exposes that.
  EXPECT_EQ(concatenated, record);
  return placed;
}

// Runs the three access generators on one encoded record and compares the results with place(). A
// failed ASSERT leaves only this helper, so the calling test goes on with its next record.
void expect_field_access_matches_host(const OasmStruct& record,
                                      const std::vector<HostField>& memory_order,
                                      const Words& words) {
  const std::vector<PlacedField> placed = place(memory_order, words);
  // Stays empty: the field access generators take no library, so their code has no stored bodies
  // to call.
  const Library library;
  Words all_addresses;
  for (size_t i = 0; i < memory_order.size(); ++i) {
    const std::string& name = memory_order[i].name;
    SCOPED_TRACE(name);
    auto field = run_on_object(record.get_field(name), library, kAddress, words);
    ASSERT_TRUE(field.has_value()) << field.error().to_string();
    EXPECT_EQ(outputs(*field), Words{placed[i].data_address});

    auto with_size = run_on_object(record.get_field_with_size(name), library, kAddress, words);
    ASSERT_TRUE(with_size.has_value()) << with_size.error().to_string();
    // The size lies on top of the address and is therefore last in the outputs.
    EXPECT_EQ(outputs(*with_size), (Words{placed[i].data_address, placed[i].size}));
    all_addresses.push_back(placed[i].data_address);
  }
  auto destructured = run_on_object(record.destructure(), library, kAddress, words);
  ASSERT_TRUE(destructured.has_value()) << destructured.error().to_string();
  // The addresses were collected in memory order, so the field that lies last is expected on top.
  EXPECT_EQ(outputs(*destructured), all_addresses);
}

// The field lists below are in memory order, the reverse of the declarations, and need a new entry
// when a record gains a field; place() compares them with the whole encoding.
TEST(OasmObjectVm, FieldAccessFindsTheFieldsTheHostWrote) {
  for (uint64_t seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed=" << seed);
    RandomRecords random(seed);

    const auto mmr = random.mmr_accumulator();
    expect_field_access_matches_host(
        mmr_accumulator(),
        {{"peaks", encode(mmr.peaks), false}, {"leaf_count", encode(mmr.leaf_count), true}},
        encode(mmr));

    const auto currency = random.native_currency_witness_memory();
    expect_field_access_matches_host(
        test_records::native_currency_witness_memory(),
        {{"timestamp", encode(currency.timestamp), true},
         {"fee", encode(currency.fee), true},
         {"coinbase", encode(currency.coinbase), false},
         {"salted_output_utxos", encode(currency.salted_output_utxos), false},
         {"salted_input_utxos", encode(currency.salted_input_utxos), false}},
        encode(currency));

    const auto salted = random.salted_utxos();
    expect_field_access_matches_host(
        test_records::salted_utxos(),
        {{"salt", encode(salted.salt), true}, {"utxos", encode(salted.utxos), false}},
        encode(salted));

    // absolute_indices is 4 + 45 = 49 static words, so it has no indicator although it is a record
    // itself.
    const auto removal = random.removal_record();
    expect_field_access_matches_host(test_records::removal_record(),
                                     {{"target_chunks", encode(removal.target_chunks), false},
                                      {"absolute_indices", encode(removal.absolute_indices), true}},
                                     encode(removal));
  }
}

TEST(OasmObjectVm, FieldAccessBoundsTheIndicatorsItPasses) {
  // NativeCurrencyWitnessMemory: the coinbase indicator (word 5) at 2^28.
  const OasmStruct record = test_records::native_currency_witness_memory();
  Words words = encode(test_records::NativeCurrencyWitnessMemory{});
  // Timestamp and fee take words 0 to 4, so this is the coinbase's indicator. 2^28 is still a u32,
  // so lt accepts it and the assert after it fails.
  words[5] = BFieldElement(kSizeIndicatorBound);
  struct Case {
    std::string name;
    std::vector<LabelledInstruction> code;
    __int128 error_id;
  };
  // Three of the cases step over the coinbase to a later field; the one for the coinbase itself
  // reads the same indicator because it returns the size. The distinct ids show which generator's
  // check failed.
  const Case kCases[] = {
      {"get_field", record.get_field("salted_input_utxos"), 184},
      {"get_field_with_size", record.get_field_with_size("salted_output_utxos"), 185},
      {"get_field_with_size of the field itself", record.get_field_with_size("coinbase"), 185},
      {"destructure", record.destructure(), 183},
  };
  const Library library;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto state = run_on_object(c.code, library, kAddress, words);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(failed_assertion_id(state.error()), std::optional(c.error_id))
        << state.error().source.to_string();
  }
  // Reaching the coinbase itself reads no indicator.
  auto coinbase = run_on_object(record.get_field("coinbase"), library, kAddress, words);
  // The offset 1 + 4 + 1 = 6 is a constant, so the changed indicator goes unnoticed. A caller that
  // depends on it has to run the size code or ask for the size as well.
  ASSERT_TRUE(coinbase.has_value());
  EXPECT_EQ(outputs(*coinbase), Words{kAddress + BFieldElement(6)});
}

}  // namespace
}  // namespace oasm_lib::structure::oasm_object
