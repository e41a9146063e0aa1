/*
 * Builds the descriptors of the larger records by nesting those of memory_layout and of one
 * another. Static fields add a fixed number of words, whereas lists, options and records
 * containing them are dynamic and lie behind a size indicator. Generated code starts at the last
 * declared field, so a field's place in its list decides how many others must be stepped over to
 * reach it. Reordering fields therefore changes both the offsets and the generated code.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

#include <utility>

#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records {

namespace {

using oasm_lib::data_type::DataType;

OasmObject primitive(const DataType& type) { return OasmObject::primitive(type); }
OasmObject record(const OasmStruct& s) { return OasmObject::record(s); }
OasmObject list_of(const DataType& element) { return OasmObject::list(primitive(element)); }
using memory_layout::chunk_dictionary;
using memory_layout::salted_utxos;
// n words of `element`, as one static field.
OasmObject array(const DataType& element, uint64_t n) {
  // The element must have a static length, since the optional is dereferenced unchecked. For 45
  // u32 values of one word each the field has 45 words.
  return OasmObject::static_type(DataType::Array(element, n).label_friendly_name(),
                                 n * *element.static_length());
}

}  // namespace

const OasmObject& native_currency_amount() {
  // Kept as an object rather than a struct, because it is used as a field type and inside an
  // option.
  static const OasmObject kType =
      record(OasmStruct("NativeCurrencyAmount", {{"amount", primitive(DataType::U128())}}));
  return kType;
}

const OasmStruct& absolute_index_set() {
  // Both fields are static, 4 + 45 = 49 words, so the record nests without an indicator.
  static const OasmStruct kType("AbsoluteIndexSet", {{"minimum", primitive(DataType::U128())},
                                                     {"distances", array(DataType::U32(), 45)}});
  return kType;
}

const OasmStruct& removal_record() {
  static const OasmStruct kType("RemovalRecord",
                                {{"absolute_indices", record(absolute_index_set())},
                                 {"target_chunks", record(chunk_dictionary())}});
  return kType;
}

const OasmStruct& native_currency_witness_memory() {
  // In memory the timestamp is word 0, the fee words 1 to 4, the coinbase indicator word 5 and its
  // content starts at word 6. Only the two SaltedUtxos behind it have offsets that depend on the
  // data.
  static const OasmStruct kType("NativeCurrencyWitnessMemory",
                                {{"salted_input_utxos", record(salted_utxos())},
                                 {"salted_output_utxos", record(salted_utxos())},
                                 {"coinbase", OasmObject::option(native_currency_amount())},
                                 {"fee", native_currency_amount()},
                                 {"timestamp", primitive(DataType::Bfe())}});
  return kType;
}

const OasmStruct& collect_type_scripts_witness() {
  static const OasmStruct kType("CollectTypeScriptsWitness",
                                {{"salted_input_utxos", record(salted_utxos())},
                                 {"salted_output_utxos", record(salted_utxos())}});
  return kType;
}

const OasmStruct& kernel_to_outputs_witness_memory() {
  // Reaching output_utxos means reading and bounding the indicators of both digest lists first.
  static const OasmStruct kType("KernelToOutputsWitnessMemory",
                                {{"output_utxos", record(salted_utxos())},
                                 {"sender_randomnesses", list_of(DataType::Digest())},
                                 {"receiver_digests", list_of(DataType::Digest())}});
  return kType;
}

const OasmStruct& collect_lock_scripts_witness() {
  static const OasmStruct kType("CollectLockScriptsWitness",
                                {{"salted_input_utxos", record(salted_utxos())}});
  return kType;
}

const OasmStruct& removal_records_integrity_witness_memory() {
  using oasm_lib::structure::auto_generated_oasm_object_implementations::mmr_accumulator_object;
  static const OasmStruct kType("RemovalRecordsIntegrityWitnessMemory",
                                {{"input_utxos", record(salted_utxos())},
                                 {"coinbase", OasmObject::option(native_currency_amount())},
                                 {"removal_records", OasmObject::list(record(removal_record()))},
                                 {"aocl", mmr_accumulator_object()},
                                 {"swbfi", mmr_accumulator_object()}});
  return kType;
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_records
