// MsMembershipProof: the node's proof that a UTXO is in the mutator set, from which the
// removal record of the input that spends it is made. Plain value; pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"

namespace veltor_cash::util_types::mutator_set {

struct MsMembershipProof {
  Digest sender_randomness;
  Digest receiver_preimage;
  // The addition record's authentication path in the AOCL.
  MmrMembershipProof aocl_membership_proof;
  uint64_t aocl_leaf_index = 0;
  // The retired chunks the item's indices fall into, with their proofs.
  ChunkDictionary target_chunks;

  friend bool operator==(const MsMembershipProof&, const MsMembershipProof&) = default;

  // The removal record of the input that spends `utxo`: its absolute indices and a copy of
  // target_chunks.
  [[nodiscard]] RemovalRecord removal_record(
      const protocol::consensus::transaction::Utxo& utxo) const;

  // Compact binary form, fields in order: the two digests (40 bytes each), the AOCL proof
  // (u64 count, digests), aocl_leaf_index (u64), target_chunks. The reader fails with the
  // binary reader's end-of-input error when the bytes run out (never reserving for a count
  // the bytes cannot hold); later bytes are left unread.
  void encode_binary(lumera::BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<MsMembershipProof, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);
};

// Reads one proof from the front of `bytes`; later bytes are ignored.
[[nodiscard]] tl::expected<MsMembershipProof, lumera::BinaryError> deserialize_ms_membership_proof(
    std::span<const uint8_t> bytes);

}  // namespace veltor_cash::util_types::mutator_set

template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::MsMembershipProof>
    : BFieldCodecRecord<
          veltor_cash::util_types::mutator_set::MsMembershipProof,
          &veltor_cash::util_types::mutator_set::MsMembershipProof::sender_randomness,
          &veltor_cash::util_types::mutator_set::MsMembershipProof::receiver_preimage,
          &veltor_cash::util_types::mutator_set::MsMembershipProof::aocl_membership_proof,
          &veltor_cash::util_types::mutator_set::MsMembershipProof::aocl_leaf_index,
          &veltor_cash::util_types::mutator_set::MsMembershipProof::target_chunks> {};
