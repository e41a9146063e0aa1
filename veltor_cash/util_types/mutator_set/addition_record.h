// AdditionRecord: the commitment by which an output enters the mutator set, and UtxoTriple,
// the output with the two digests that make that commitment. Plain values; every function is
// pure and safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;

struct AdditionRecord {
  Digest canonical_commitment;

  friend bool operator==(const AdditionRecord&, const AdditionRecord&) = default;

  // Compact binary form: the digest, 40 bytes. The reader fails with the binary reader's
  // end-of-input error on fewer than 40 bytes; each word is taken modulo p.
  void encode_binary(lumera::BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<AdditionRecord, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);
};

// Reads the first 40 bytes of `bytes`; later bytes are ignored.
[[nodiscard]] tl::expected<AdditionRecord, lumera::BinaryError> deserialize_addition_record(
    std::span<const uint8_t> bytes);

// hash_pair(hash_pair(item, sender_randomness), receiver_digest).
[[nodiscard]] AdditionRecord commit(const Digest& item, const Digest& sender_randomness,
                                    const Digest& receiver_digest);

struct UtxoTriple {
  protocol::consensus::transaction::Utxo utxo;
  Digest sender_randomness;
  Digest receiver_digest;

  friend bool operator==(const UtxoTriple&, const UtxoTriple&) = default;

  // The commitment of the output: commit(utxo.hash(), sender_randomness, receiver_digest).
  [[nodiscard]] AdditionRecord addition_record() const;
};

}  // namespace veltor_cash::util_types::mutator_set

// The five elements of the commitment (static length 5).
template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::AdditionRecord>
    : BFieldCodecRecord<
          veltor_cash::util_types::mutator_set::AdditionRecord,
          &veltor_cash::util_types::mutator_set::AdditionRecord::canonical_commitment> {};
