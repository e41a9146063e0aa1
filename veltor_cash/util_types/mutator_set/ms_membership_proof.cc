/*
 * Turns a membership proof into a removal record and moves the proof to and from bytes. The byte
 * form has no tags, so encode_binary and decode_binary must name the fields in the same order.
 * Decoding stops at the first field that fails and passes on its error, so no half-filled proof
 * gets out.
 */
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"

namespace veltor_cash::util_types::mutator_set {

// The caller must pass the UTXO this proof belongs to: another one gives other indices without an
// error. The AOCL path is not read here.
RemovalRecord MsMembershipProof::removal_record(
    const protocol::consensus::transaction::Utxo& utxo) const {
  return {
      .absolute_indices = AbsoluteIndexSet::compute(utxo.hash(), sender_randomness,
                                                    receiver_preimage, aocl_leaf_index),
      .target_chunks = target_chunks,
  };
}

void MsMembershipProof::encode_binary(lumera::BinaryWriter& w) const {
  lumera::tip5::encode_digest_binary(sender_randomness, w);
  lumera::tip5::encode_digest_binary(receiver_preimage, w);
  aocl_membership_proof.encode_binary(w);
  w.put_u64(aocl_leaf_index);
  target_chunks.encode_binary(w);
}

tl::expected<MsMembershipProof, lumera::BinaryError> MsMembershipProof::decode_binary(
    lumera::BinaryReader& r) {
  MsMembershipProof proof;
  auto sender_randomness = lumera::tip5::decode_digest_binary(r);
  if (!sender_randomness) return tl::unexpected(std::move(sender_randomness.error()));
  proof.sender_randomness = *sender_randomness;
  auto receiver_preimage = lumera::tip5::decode_digest_binary(r);
  if (!receiver_preimage) return tl::unexpected(std::move(receiver_preimage.error()));
  proof.receiver_preimage = *receiver_preimage;
  auto aocl = MmrMembershipProof::decode_binary(r);
  if (!aocl) return tl::unexpected(std::move(aocl.error()));
  proof.aocl_membership_proof = std::move(*aocl);
  const auto leaf_index = r.u64();
  if (!leaf_index) return tl::unexpected(leaf_index.error());
  proof.aocl_leaf_index = *leaf_index;
  // The chunks come last and carry their own counts, so this call fixes where the proof ends.
  // Bytes after it stay in the reader for the caller.
  auto chunks = ChunkDictionary::decode_binary(r);
  if (!chunks) return tl::unexpected(std::move(chunks.error()));
  proof.target_chunks = std::move(*chunks);
  return proof;
}

tl::expected<MsMembershipProof, lumera::BinaryError> deserialize_ms_membership_proof(
    std::span<const uint8_t> bytes) {
  lumera::BinaryReader r(bytes);
  return MsMembershipProof::decode_binary(r);
}

}  // namespace veltor_cash::util_types::mutator_set
