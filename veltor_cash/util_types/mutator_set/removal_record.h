// The records by which an input leaves the mutator set: AbsoluteIndexSet (the Bloom-filter
// indices of one removed item), Chunk and ChunkDictionary (the retired filter chunks those
// indices fall into, with their proofs) and RemovalRecord, which carries both.
// Plain values; every function is pure and safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::tip5::Digest;
using lumera::util_types::mmr::MmrMembershipProof;

// Bloom-filter indices per removed item.
inline constexpr std::size_t kNumTrials = 45;
// The sliding window's width: relative indices are sampled below it.
inline constexpr uint32_t kWindowSize = 1u << 20;
// AOCL leaves per batch; each batch moves the window by one chunk.
inline constexpr uint64_t kBatchSize = 8;
// Bloom-filter positions per chunk.
inline constexpr uint64_t kChunkSize = 4096;

struct AbsoluteIndexSet {
  // The smallest of the absolute indices.
  unsigned __int128 minimum = 0;
  // Each absolute index minus `minimum`, in sampling order; all below kWindowSize.
  std::array<uint32_t, kNumTrials> distances{};

  friend bool operator==(const AbsoluteIndexSet&, const AbsoluteIndexSet&) = default;

  // The indices of an item: 45 relative indices below 2^20 sampled from a variable-length
  // sponge that absorbed [item, sender_randomness, receiver_preimage, aocl_leaf_index lo, hi]
  // (padded), each shifted by the batch offset (aocl_leaf_index / 8) * 4096, in 128 bits.
  [[nodiscard]] static AbsoluteIndexSet compute(const Digest& item, const Digest& sender_randomness,
                                                const Digest& receiver_preimage,
                                                uint64_t aocl_leaf_index);

  // Index k: minimum + distances[k].
  [[nodiscard]] std::array<unsigned __int128, kNumTrials> to_array() const;

  // Compact binary form: minimum (16 bytes), then the 45 distances (u32 each, no count);
  // 196 bytes.
  void encode_binary(lumera::BinaryWriter& w) const;
};

struct Chunk {
  // Set positions within the chunk.
  std::vector<uint32_t> relative_indices;

  friend bool operator==(const Chunk&, const Chunk&) = default;

  // Compact binary form: u64 count, then u32 each. The reader fails with the binary reader's
  // error when the bytes run out, before reserving anything for a count they cannot hold.
  void encode_binary(lumera::BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<Chunk, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);
};

struct ChunkDictionary {
  // Chunk index -> (the chunk's authentication path in swbf_inactive, the chunk), in the
  // order the node gave them.
  std::vector<std::pair<uint64_t, std::pair<MmrMembershipProof, Chunk>>> dictionary;

  friend bool operator==(const ChunkDictionary&, const ChunkDictionary&) = default;

  // Compact binary form: u64 entry count; per entry the chunk index (u64), the proof and the
  // chunk. Reader as Chunk's.
  void encode_binary(lumera::BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<ChunkDictionary, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);
};

struct RemovalRecord {
  AbsoluteIndexSet absolute_indices;
  ChunkDictionary target_chunks;

  friend bool operator==(const RemovalRecord&, const RemovalRecord&) = default;

  // Compact binary form: absolute_indices (196 bytes), then target_chunks.
  void encode_binary(lumera::BinaryWriter& w) const;
};

}  // namespace veltor_cash::util_types::mutator_set

// Field encodings (records write their fields last to first):
//   AbsoluteIndexSet = [distances (45), minimum (4 limbs)], static length 49;
//   Chunk            = [n + 1, n, index...];
//   ChunkDictionary  = [length, count, per entry its length and
//                       [length of (proof, chunk), chunk length, chunk, proof length, proof,
//                        chunk index lo, hi]];
//   RemovalRecord    = [length of target_chunks, target_chunks, absolute_indices (49)].
template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::AbsoluteIndexSet>
    : BFieldCodecRecord<veltor_cash::util_types::mutator_set::AbsoluteIndexSet,
                        &veltor_cash::util_types::mutator_set::AbsoluteIndexSet::minimum,
                        &veltor_cash::util_types::mutator_set::AbsoluteIndexSet::distances> {};

template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::Chunk>
    : BFieldCodecRecord<veltor_cash::util_types::mutator_set::Chunk,
                        &veltor_cash::util_types::mutator_set::Chunk::relative_indices> {};

template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::ChunkDictionary>
    : BFieldCodecRecord<veltor_cash::util_types::mutator_set::ChunkDictionary,
                        &veltor_cash::util_types::mutator_set::ChunkDictionary::dictionary> {};

template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::RemovalRecord>
    : BFieldCodecRecord<veltor_cash::util_types::mutator_set::RemovalRecord,
                        &veltor_cash::util_types::mutator_set::RemovalRecord::absolute_indices,
                        &veltor_cash::util_types::mutator_set::RemovalRecord::target_chunks> {};
