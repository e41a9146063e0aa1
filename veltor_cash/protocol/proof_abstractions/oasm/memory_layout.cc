/*
 * Describes protocol records field by field, so that the object-layout code can generate their
 * memory access. Each descriptor is a function-local static, and a nesting record fetches the
 * inner one through its function, so utxo builds coin whatever is asked for first. Field order
 * decides the offsets and must match the records' encoding.
 */
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

#include "oasm_lib/data_type/data_type.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout {
namespace {

using oasm_lib::data_type::DataType;
using oasm_lib::structure::oasm_object::OasmObject;

OasmObject primitive(const DataType& type) { return OasmObject::primitive(type); }

}  // namespace

const OasmStruct& coin() {
  static const OasmStruct kCoin("Coin", {{"type_script_hash", primitive(DataType::Digest())},
                                         {"state", OasmObject::list(primitive(DataType::Bfe()))}});
  return kCoin;
}

const OasmStruct& utxo() {
  static const OasmStruct kUtxo("Utxo", {{"lock_script_hash", primitive(DataType::Digest())},
                                         {"coins", OasmObject::list(OasmObject::record(coin()))}});
  return kUtxo;
}

const OasmStruct& salted_utxos() {
  // With a static length, salt needs no size indicator, and access to utxos steps over its three
  // words by a constant.
  const DataType salt = DataType::Array(DataType::Bfe(), 3);
  static const OasmStruct kSaltedUtxos(
      "SaltedUtxos",
      {{"utxos", OasmObject::list(OasmObject::record(utxo()))},
       {"salt", OasmObject::static_type(salt.label_friendly_name(), *salt.static_length())}});
  return kSaltedUtxos;
}

const OasmStruct& chunk() {
  static const OasmStruct kChunk(
      "Chunk", {{"relative_indices", OasmObject::list(primitive(DataType::U32()))}});
  return kChunk;
}

const OasmStruct& mmr_membership_proof() {
  static const OasmStruct kProof(
      "MmrMembershipProof",
      {{"authentication_path", OasmObject::list(primitive(DataType::Digest()))}});
  return kProof;
}

const OasmStruct& chunk_dictionary() {
  // The outer pair has a two-word static left part and a dynamic right part. Both parts of the
  // inner pair are dynamic, so each lies behind its own indicator.
  static const OasmStruct kDictionary(
      "ChunkDictionary",
      {{"dictionary",
        OasmObject::list(OasmObject::pair(
            primitive(DataType::U64()), OasmObject::pair(OasmObject::record(mmr_membership_proof()),
                                                         OasmObject::record(chunk()))))}});
  return kDictionary;
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout
