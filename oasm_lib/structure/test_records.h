// Test fixtures: object descriptors of the witness records that the consensus programs check,
// host mirrors of those records with their field-element codec, seeded random values of them,
// and running generated code on an object in VM memory. Only the tests link this.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/structure/oasm_object.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "orvik_vm/vm/vm_error.h"
#include "orvik_vm/vm/vm_state.h"

namespace oasm_lib::structure::test_records {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::mmr::MmrAccumulator;
using lumera::util_types::mmr::MmrMembershipProof;
using oasm_object::OasmObject;
using oasm_object::OasmStruct;
using orvik_isa::instruction::LabelledInstruction;

// ---------------------------------------------------------------------------------------------
// Descriptors, fields in declaration order.

[[nodiscard]] OasmObject native_currency_amount();
// Type names end up in the labels of generated subroutines, and field names in pointer hints such
// as "coins". The fields must agree with the mirror structs below, because the code built from a
// descriptor walks words that the codec made from a mirror.
[[nodiscard]] OasmStruct coin();
[[nodiscard]] OasmStruct utxo();
[[nodiscard]] OasmStruct salted_utxos();
[[nodiscard]] OasmStruct chunk();
// Has no mirror struct below; on the host side lumera's own MmrMembershipProof takes its place.
[[nodiscard]] OasmStruct mmr_membership_proof();
[[nodiscard]] OasmStruct chunk_dictionary();
[[nodiscard]] OasmStruct removal_record();
[[nodiscard]] OasmStruct native_currency_witness_memory();
[[nodiscard]] OasmStruct collect_type_scripts_witness();
[[nodiscard]] OasmStruct kernel_to_outputs_witness_memory();
[[nodiscard]] OasmStruct collect_lock_scripts_witness();
[[nodiscard]] OasmStruct removal_records_integrity_witness_memory();
// The chunk dictionary's element type: (u64, (MmrMembershipProof, Chunk)).
[[nodiscard]] OasmObject chunk_dictionary_entry();

// ---------------------------------------------------------------------------------------------
// Host mirrors.

struct NativeCurrencyAmount {
  // Fixed width of four words. With the one-word timestamp it makes up the 5 words that the native
  // currency check passes before it reaches the coinbase.
  unsigned __int128 amount = 0;
};
// Encoded as the state's size indicator, its length, its elements and then the five hash words. A
// state of two elements gives 3, 2, e0, e1 and the hash, 9 words in all.
struct Coin {
  Digest type_script_hash;
  std::vector<BFieldElement> state;
};
// Coins vary in length, so a size indicator precedes each one in the list. With no coins the
// record is 1, 0 and five hash words, 7 in all.
struct Utxo {
  Digest lock_script_hash;
  std::vector<Coin> coins;
};
struct SaltedUtxos {
  std::vector<Utxo> utxos;
  // Fixed length, so neither a length nor an indicator is written for it. The salt comes ahead of
  // the utxos, which makes a default SaltedUtxos 0, 0, 0, 1, 0.
  std::array<BFieldElement, 3> salt{};
};
struct Chunk {
  std::vector<uint32_t> relative_indices;
};
struct ChunkDictionary {
  // The nesting of the pairs is part of the format: the descriptor's element type is nested the
  // same way, and a flat triple would no longer match it.
  std::vector<std::pair<uint64_t, std::pair<MmrMembershipProof, Chunk>>> dictionary;
};
// Both members have a fixed width, so no size indicator is needed here. That leaves target_chunks
// as the part of a RemovalRecord whose length varies.
struct AbsoluteIndexSet {
  unsigned __int128 minimum = 0;
  std::array<uint32_t, 45> distances{};
};
struct RemovalRecord {
  AbsoluteIndexSet absolute_indices;
  ChunkDictionary target_chunks;
};
struct NativeCurrencyWitnessMemory {
  SaltedUtxos salted_input_utxos;
  SaltedUtxos salted_output_utxos;
  // Absent and present values differ in length, so the field sits behind a size indicator, and its
  // check uses one subroutine for each of the two cases.
  std::optional<NativeCurrencyAmount> coinbase;
  NativeCurrencyAmount fee;
  BFieldElement timestamp;
};
struct CollectTypeScriptsWitness {
  SaltedUtxos salted_input_utxos;
  SaltedUtxos salted_output_utxos;
};
struct KernelToOutputsWitnessMemory {
  SaltedUtxos output_utxos;
  // Digests have a fixed width of five words, so the elements carry no indicators: n digests take
  // 1 + 5n words behind the list's own indicator.
  std::vector<Digest> sender_randomnesses;
  std::vector<Digest> receiver_digests;
};
// A record with a single field still writes that field's indicator. The default value is 5, 0, 0,
// 0, 1, 0, where 5 counts the words of the SaltedUtxos behind it.
struct CollectLockScriptsWitness {
  SaltedUtxos salted_input_utxos;
};
struct RemovalRecordsIntegrityWitnessMemory {
  SaltedUtxos input_utxos;
  std::optional<NativeCurrencyAmount> coinbase;
  std::vector<RemovalRecord> removal_records;
  MmrAccumulator aocl;
  MmrAccumulator swbfi;
};

// ---------------------------------------------------------------------------------------------
// Seeded random values; `max_len` bounds every list.

class RandomRecords {
 public:
  // The object holds one generator, so a value depends on the seed and on the calls made before
  // it. To repeat a value, start a new object with the same seed and make the same calls in the
  // same order.
  explicit RandomRecords(uint64_t seed, uint64_t max_len = 3) : rng_(seed), max_len_(max_len) {}

  [[nodiscard]] SaltedUtxos salted_utxos();
  [[nodiscard]] RemovalRecord removal_record();
  [[nodiscard]] MmrAccumulator mmr_accumulator();
  [[nodiscard]] std::optional<NativeCurrencyAmount> maybe_amount();
  [[nodiscard]] std::vector<Digest> digests();
  [[nodiscard]] NativeCurrencyWitnessMemory native_currency_witness_memory();
  [[nodiscard]] CollectTypeScriptsWitness collect_type_scripts_witness();
  [[nodiscard]] KernelToOutputsWitnessMemory kernel_to_outputs_witness_memory();
  [[nodiscard]] CollectLockScriptsWitness collect_lock_scripts_witness();
  [[nodiscard]] RemovalRecordsIntegrityWitnessMemory removal_records_integrity_witness_memory();

 private:
  [[nodiscard]] uint64_t len();
  [[nodiscard]] BFieldElement element();
  [[nodiscard]] Digest digest();
  [[nodiscard]] Utxo utxo();
  [[nodiscard]] Chunk chunk();

  std::mt19937_64 rng_;
  uint64_t max_len_;
};

// ---------------------------------------------------------------------------------------------
// Running code on an object.

// Runs "code; halt; the library's bodies" with `words` in memory from `address` on and
// `address` pushed on the VM's initial stack.
[[nodiscard]] tl::expected<orvik_vm::vm::VMState, orvik_vm::vm::VMError> run_on_object(
    std::span<const LabelledInstruction> code, const library::Library& library,
    BFieldElement address, std::span<const BFieldElement> words);

using traits::basic_snippet::failed_assertion_id;
using traits::basic_snippet::outputs;

// The element of a failed u32 conversion, or absent for any other error.
[[nodiscard]] std::optional<BFieldElement> failed_u32_element(const orvik_vm::vm::VMError& error);

// The number of instructions (labels, type hints and error ids not counted).
[[nodiscard]] size_t instruction_count(std::span<const LabelledInstruction> code);

}  // namespace oasm_lib::structure::test_records

// The member pointers must follow the declaration order of the struct, since the descriptors do
// too. C++ requires an explicit specialization to be declared before the first use that would
// instantiate it, so these have to stay visible ahead of any encode call on the records.
#define OASM_TEST_RECORD_CODEC(Type, ...)                                   \
  template <>                                                               \
  struct lumera::math::BFieldCodec<oasm_lib::structure::test_records::Type> \
      : BFieldCodecRecord<oasm_lib::structure::test_records::Type, __VA_ARGS__> {}

namespace oasm_test_records_codec = oasm_lib::structure::test_records;
// The specializations run from inner to outer records. Defining one instantiates its base class,
// which may already look up the codecs of the field types, so a new record belongs below the
// records it contains.
OASM_TEST_RECORD_CODEC(NativeCurrencyAmount,
                       &oasm_test_records_codec::NativeCurrencyAmount::amount);
OASM_TEST_RECORD_CODEC(Coin, &oasm_test_records_codec::Coin::type_script_hash,
                       &oasm_test_records_codec::Coin::state);
OASM_TEST_RECORD_CODEC(Utxo, &oasm_test_records_codec::Utxo::lock_script_hash,
                       &oasm_test_records_codec::Utxo::coins);
OASM_TEST_RECORD_CODEC(SaltedUtxos, &oasm_test_records_codec::SaltedUtxos::utxos,
                       &oasm_test_records_codec::SaltedUtxos::salt);
OASM_TEST_RECORD_CODEC(Chunk, &oasm_test_records_codec::Chunk::relative_indices);
OASM_TEST_RECORD_CODEC(ChunkDictionary, &oasm_test_records_codec::ChunkDictionary::dictionary);
OASM_TEST_RECORD_CODEC(AbsoluteIndexSet, &oasm_test_records_codec::AbsoluteIndexSet::minimum,
                       &oasm_test_records_codec::AbsoluteIndexSet::distances);
OASM_TEST_RECORD_CODEC(RemovalRecord, &oasm_test_records_codec::RemovalRecord::absolute_indices,
                       &oasm_test_records_codec::RemovalRecord::target_chunks);
// Given in declaration order but written last to first: timestamp, fee, coinbase, output utxos,
// input utxos. Swapping two pointers here still compiles, yet moves the words away from where the
// descriptor's code looks for them.
OASM_TEST_RECORD_CODEC(NativeCurrencyWitnessMemory,
                       &oasm_test_records_codec::NativeCurrencyWitnessMemory::salted_input_utxos,
                       &oasm_test_records_codec::NativeCurrencyWitnessMemory::salted_output_utxos,
                       &oasm_test_records_codec::NativeCurrencyWitnessMemory::coinbase,
                       &oasm_test_records_codec::NativeCurrencyWitnessMemory::fee,
                       &oasm_test_records_codec::NativeCurrencyWitnessMemory::timestamp);
OASM_TEST_RECORD_CODEC(CollectTypeScriptsWitness,
                       &oasm_test_records_codec::CollectTypeScriptsWitness::salted_input_utxos,
                       &oasm_test_records_codec::CollectTypeScriptsWitness::salted_output_utxos);
OASM_TEST_RECORD_CODEC(KernelToOutputsWitnessMemory,
                       &oasm_test_records_codec::KernelToOutputsWitnessMemory::output_utxos,
                       &oasm_test_records_codec::KernelToOutputsWitnessMemory::sender_randomnesses,
                       &oasm_test_records_codec::KernelToOutputsWitnessMemory::receiver_digests);
OASM_TEST_RECORD_CODEC(CollectLockScriptsWitness,
                       &oasm_test_records_codec::CollectLockScriptsWitness::salted_input_utxos);
OASM_TEST_RECORD_CODEC(
    RemovalRecordsIntegrityWitnessMemory,
    &oasm_test_records_codec::RemovalRecordsIntegrityWitnessMemory::input_utxos,
    &oasm_test_records_codec::RemovalRecordsIntegrityWitnessMemory::coinbase,
    &oasm_test_records_codec::RemovalRecordsIntegrityWitnessMemory::removal_records,
    &oasm_test_records_codec::RemovalRecordsIntegrityWitnessMemory::aocl,
    &oasm_test_records_codec::RemovalRecordsIntegrityWitnessMemory::swbfi);
#undef OASM_TEST_RECORD_CODEC
