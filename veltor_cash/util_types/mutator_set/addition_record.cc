/*
 * Builds the commitment of an output and moves it to and from bytes. UtxoTriple::addition_record
 * hashes its UTXO and hands that digest, with the two stored ones, to commit. Both readers meet in
 * AdditionRecord::decode_binary, which takes one digest off the reader and leaves the bytes after
 * it unread.
 */
#include "veltor_cash/util_types/mutator_set/addition_record.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::tip5::Tip5;

void AdditionRecord::encode_binary(lumera::BinaryWriter& w) const {
  lumera::tip5::encode_digest_binary(canonical_commitment, w);
}

tl::expected<AdditionRecord, lumera::BinaryError> AdditionRecord::decode_binary(
    lumera::BinaryReader& r) {
  auto digest = lumera::tip5::decode_digest_binary(r);
  if (!digest) return tl::unexpected(std::move(digest.error()));
  return AdditionRecord{*digest};
}

tl::expected<AdditionRecord, lumera::BinaryError> deserialize_addition_record(
    std::span<const uint8_t> bytes) {
  lumera::BinaryReader r(bytes);
  return AdditionRecord::decode_binary(r);
}

AdditionRecord commit(const Digest& item, const Digest& sender_randomness,
                      const Digest& receiver_digest) {
  // The arguments are not interchangeable: swapping sender_randomness and receiver_digest gives a
  // different commitment.
  return {Tip5::hash_pair(Tip5::hash_pair(item, sender_randomness), receiver_digest)};
}

AdditionRecord UtxoTriple::addition_record() const {
  return commit(utxo.hash(), sender_randomness, receiver_digest);
}

}  // namespace veltor_cash::util_types::mutator_set
