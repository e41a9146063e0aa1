/*
 * Supplies what the object tests share: type descriptions of sample records, random host values of
 * the same shapes, and a way to run generated code on encoded words. A test pairs a description
 * with a host value, encodes the value, has run_on_object place the words in VM memory and
 * compares the outcome with the host's encoding. Descriptions and host types must agree in field
 * order and field types, because the generated code takes its layout from the description alone.
 * The random values come from one generator state that each draw advances, so reordering draws
 * changes the values that a seed gives.
 */
#include "oasm_lib/structure/test_records.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"

namespace oasm_lib::structure::test_records {

using data_type::DataType;

namespace {

OasmObject primitive(const DataType& type) { return OasmObject::primitive(type); }
OasmObject rec(OasmStruct s) { return OasmObject::record(std::move(s)); }
// A fixed run of n elements, named like the array type but described only by its length: 45 U32
// elements give 45 words. The element must have a static length, because the optional is
// dereferenced unchecked.
OasmObject words(uint64_t n, const DataType& element) {
  return OasmObject::static_type(DataType::Array(element, n).label_friendly_name(),
                                 n * *element.static_length());
}

}  // namespace

// One U128 makes this a static record of 4 words. It lies in memory just as a bare U128 does, but
// generated labels carry the record's name.
OasmObject native_currency_amount() {
  return rec(OasmStruct("NativeCurrencyAmount", {{"amount", primitive(DataType::U128())}}));
}

// state is declared last and so comes first: its indicator, the list, then the 5 words of the
// hash.
OasmStruct coin() {
  return OasmStruct("Coin", {{"type_script_hash", primitive(DataType::Digest())},
                             {"state", OasmObject::list(primitive(DataType::Bfe()))}});
}

OasmStruct utxo() {
  return OasmStruct("Utxo", {{"lock_script_hash", primitive(DataType::Digest())},
                             {"coins", OasmObject::list(rec(coin()))}});
}

// Declaring salt last puts its 3 words at the record's address, so the UTXO list's data starts at
// the constant offset 4.
OasmStruct salted_utxos() {
  return OasmStruct("SaltedUtxos", {{"utxos", OasmObject::list(rec(utxo()))},
                                    {"salt", words(3, DataType::Bfe())}});
}

// A list gets an indicator even as the only field: three indices take 1 + 1 + 3 = 5 words.
OasmStruct chunk() {
  return OasmStruct("Chunk", {{"relative_indices", OasmObject::list(primitive(DataType::U32()))}});
}

OasmStruct mmr_membership_proof() {
  return OasmStruct("MmrMembershipProof",
                    {{"authentication_path", OasmObject::list(primitive(DataType::Digest()))}});
}

// The right pair lies in front of the u64, and in it the chunk in front of the proof. Neither has
// a static length, so both stand behind an indicator.
OasmObject chunk_dictionary_entry() {
  return OasmObject::pair(primitive(DataType::U64()),
                          OasmObject::pair(rec(mmr_membership_proof()), rec(chunk())));
}

OasmStruct chunk_dictionary() {
  return OasmStruct("ChunkDictionary",
                    {{"dictionary", OasmObject::list(chunk_dictionary_entry())}});
}

// The index set is static and needs no indicator; target_chunks varies in size and, declared last,
// starts at the record's address behind one.
OasmStruct removal_record() {
  const OasmStruct absolute_index_set(
      "AbsoluteIndexSet",
      {{"minimum", primitive(DataType::U128())}, {"distances", words(45, DataType::U32())}});
  return OasmStruct("RemovalRecord", {{"absolute_indices", rec(absolute_index_set)},
                                      {"target_chunks", rec(chunk_dictionary())}});
}

// The static fields are declared last, which keeps timestamp, fee and the coinbase data at the
// constant offsets 0, 1 and 6.
OasmStruct native_currency_witness_memory() {
  return OasmStruct("NativeCurrencyWitnessMemory",
                    {{"salted_input_utxos", rec(salted_utxos())},
                     {"salted_output_utxos", rec(salted_utxos())},
                     {"coinbase", OasmObject::option(native_currency_amount())},
                     {"fee", native_currency_amount()},
                     {"timestamp", primitive(DataType::Bfe())}});
}

OasmStruct collect_type_scripts_witness() {
  return OasmStruct("CollectTypeScriptsWitness", {{"salted_input_utxos", rec(salted_utxos())},
                                                  {"salted_output_utxos", rec(salted_utxos())}});
}

// receiver_digests lies first, so reaching output_utxos means reading the indicators of both
// digest lists.
OasmStruct kernel_to_outputs_witness_memory() {
  return OasmStruct("KernelToOutputsWitnessMemory",
                    {{"output_utxos", rec(salted_utxos())},
                     {"sender_randomnesses", OasmObject::list(primitive(DataType::Digest()))},
                     {"receiver_digests", OasmObject::list(primitive(DataType::Digest()))}});
}

OasmStruct collect_lock_scripts_witness() {
  return OasmStruct("CollectLockScriptsWitness", {{"salted_input_utxos", rec(salted_utxos())}});
}

OasmStruct removal_records_integrity_witness_memory() {
  using auto_generated_oasm_object_implementations::mmr_accumulator_object;
  // None of the five fields has a static length, so each stands behind an indicator, with swbfi
  // first in memory and input_utxos last.
  return OasmStruct("RemovalRecordsIntegrityWitnessMemory",
                    {{"input_utxos", rec(salted_utxos())},
                     {"coinbase", OasmObject::option(native_currency_amount())},
                     {"removal_records", OasmObject::list(rec(removal_record()))},
                     {"aocl", mmr_accumulator_object()},
                     {"swbfi", mmr_accumulator_object()}});
}

// ---------------------------------------------------------------------------------------------
// RandomRecords

uint64_t RandomRecords::len() { return std::uniform_int_distribution<uint64_t>(0, max_len_)(rng_); }

BFieldElement RandomRecords::element() { return lumera::math::sample_bfield_element(rng_); }

Digest RandomRecords::digest() {
  Digest d;
  for (BFieldElement& e : d.values) e = element();
  return d;
}

// The length is drawn before the contents; with max_len_ 0 the vector is empty.
std::vector<Digest> RandomRecords::digests() {
  std::vector<Digest> out(len());
  for (Digest& d : out) d = digest();
  return out;
}

Utxo RandomRecords::utxo() {
  Utxo u{digest(), {}};
  u.coins.resize(len());
  for (Coin& c : u.coins) {
    c.type_script_hash = digest();
    c.state.resize(len());
    for (BFieldElement& e : c.state) e = element();
  }
  return u;
}

SaltedUtxos RandomRecords::salted_utxos() {
  SaltedUtxos s;
  s.utxos.resize(len());
  for (Utxo& u : s.utxos) u = utxo();
  for (BFieldElement& e : s.salt) e = element();
  return s;
}

Chunk RandomRecords::chunk() {
  Chunk c;
  c.relative_indices.resize(len());
  // The cast keeps the low 32 bits of the draw.
  for (uint32_t& i : c.relative_indices) i = static_cast<uint32_t>(rng_());
  return c;
}

RemovalRecord RandomRecords::removal_record() {
  RemovalRecord r;
  // The cast comes before the shift, so that one draw lands in the bits from 64 up.
  r.absolute_indices.minimum = (static_cast<unsigned __int128>(rng_()) << 64) | rng_();
  for (uint32_t& d : r.absolute_indices.distances) d = static_cast<uint32_t>(rng_());
  r.target_chunks.dictionary.resize(len());
  // The binding is by reference, so the assignments below fill the entries that resize created.
  for (auto& [index, proof_and_chunk] : r.target_chunks.dictionary) {
    index = rng_();
    proof_and_chunk.first.authentication_path = digests();
    proof_and_chunk.second = chunk();
  }
  return r;
}

// The number of peaks is drawn independently of leaf_count, so this need not be a consistent
// accumulator; the tests use only its encoding and layout.
MmrAccumulator RandomRecords::mmr_accumulator() {
  MmrAccumulator m;
  m.leaf_count = rng_();
  m.peaks = digests();
  return m;
}

// An even draw gives no amount. An absent amount uses one draw and a present one two, so the
// values drawn afterwards depend on the case.
std::optional<NativeCurrencyAmount> RandomRecords::maybe_amount() {
  if (rng_() % 2 == 0) return std::nullopt;
  return NativeCurrencyAmount{static_cast<unsigned __int128>(rng_()) << 40};
}

NativeCurrencyWitnessMemory RandomRecords::native_currency_witness_memory() {
  NativeCurrencyWitnessMemory w;
  w.salted_input_utxos = salted_utxos();
  w.salted_output_utxos = salted_utxos();
  w.coinbase = maybe_amount();
  w.fee = NativeCurrencyAmount{rng_()};
  w.timestamp = element();
  return w;
}

// Braced initialisation evaluates from left to right, so the input UTXOs are drawn first.
CollectTypeScriptsWitness RandomRecords::collect_type_scripts_witness() {
  return {salted_utxos(), salted_utxos()};
}

KernelToOutputsWitnessMemory RandomRecords::kernel_to_outputs_witness_memory() {
  KernelToOutputsWitnessMemory w;
  w.output_utxos = salted_utxos();
  w.sender_randomnesses = digests();
  w.receiver_digests = digests();
  return w;
}

CollectLockScriptsWitness RandomRecords::collect_lock_scripts_witness() { return {salted_utxos()}; }

RemovalRecordsIntegrityWitnessMemory RandomRecords::removal_records_integrity_witness_memory() {
  RemovalRecordsIntegrityWitnessMemory w;
  w.input_utxos = salted_utxos();
  w.coinbase = maybe_amount();
  w.removal_records.resize(len());
  for (RemovalRecord& r : w.removal_records) r = removal_record();
  w.aocl = mmr_accumulator();
  w.swbfi = mmr_accumulator();
  return w;
}

// ---------------------------------------------------------------------------------------------
// Running code on an object.

tl::expected<orvik_vm::vm::VMState, orvik_vm::vm::VMError> run_on_object(
    std::span<const LabelledInstruction> code, const library::Library& library,
    BFieldElement address, std::span<const BFieldElement> words) {
  std::vector<LabelledInstruction> program(code.begin(), code.end());
  // halt ends the main code; without it execution would run on into the first library body.
  const std::vector<LabelledInstruction> halt = assembly::parse("halt");
  program.insert(program.end(), halt.begin(), halt.end());
  // Generated code calls these bodies by label, so they must be part of the same program.
  for (const auto& body : library.all_external_dependencies()) {
    program.insert(program.end(), body.begin(), body.end());
  }
  orvik_vm::vm::NonDeterminism non_determinism;
  for (size_t i = 0; i < words.size(); ++i) {
    // The offset is added in the field, so word i belongs to address + i even for an address
    // beyond 32 bits.
    non_determinism.ram[address + BFieldElement(i)] = words[i];
  }
  // The address is the only argument, matching the (…, a) that the generated code starts from.
  const BFieldElement inputs[] = {address};
  return traits::basic_snippet::run_code(program, inputs, {}, std::move(non_determinism));
}

std::optional<BFieldElement> failed_u32_element(const orvik_vm::vm::VMError& error) {
  using orvik_isa::instruction::OpStackError;
  // std::get throws when the variant holds another type, so this is settled before the error is
  // taken out. Errors of other sorts, a failed assert among them, give nullopt.
  if (!error.source.holds<OpStackError>()) return std::nullopt;
  const auto& op_stack_error = std::get<OpStackError>(error.source.value);
  if (op_stack_error.kind != OpStackError::Kind::FailedU32Conversion) return std::nullopt;
  return op_stack_error.element;
}

// Counts only the items that hold an instruction; an item of another sort, such as a label, adds
// nothing, so the count can be below code.size().
size_t instruction_count(std::span<const LabelledInstruction> code) {
  size_t count = 0;
  for (const LabelledInstruction& item : code) {
    count += item.holds<orvik_isa::instruction::AnInstruction<std::string>>() ? 1 : 0;
  }
  return count;
}

}  // namespace oasm_lib::structure::test_records
