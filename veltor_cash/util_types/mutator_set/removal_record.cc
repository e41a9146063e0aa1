/*
 * Derives the filter indices of a removed item and writes and reads the records that carry them.
 * compute runs the item's secrets through a sponge, shifts the sampled indices by the batch offset
 * and stores them as a minimum and distances; to_array undoes that last step. The chunk readers
 * check a count against the bytes left before they reserve memory, and each passes the first error
 * up.
 */
#include "veltor_cash/util_types/mutator_set/removal_record.h"

#include <algorithm>

#include "lumera/math/b_field_element.h"
#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::math::BFieldElement;
using lumera::tip5::Tip5;

// Example: leaf index 17 is in batch 17 / 8 = 2, so the offset is 2 * 4096 = 8192. If the smallest
// sampled index is 100 and another is 350, minimum is 8292 and their distances are 0 and 250.
AbsoluteIndexSet AbsoluteIndexSet::compute(const Digest& item, const Digest& sender_randomness,
                                           const Digest& receiver_preimage,
                                           uint64_t aocl_leaf_index) {
  // 17 input elements, then the variable-length padding: a one, then zeros to 20.
  std::array<BFieldElement, 2 * Tip5::kRate> input{};
  // Three digests fill places 0 to 14. The leaf index follows as two 32-bit halves, low first,
  // because a full u64 can exceed the field's modulus and two indices could then reduce to one
  // element.
  auto out = std::copy(item.values.begin(), item.values.end(), input.begin());
  out = std::copy(sender_randomness.values.begin(), sender_randomness.values.end(), out);
  out = std::copy(receiver_preimage.values.begin(), receiver_preimage.values.end(), out);
  *out++ = BFieldElement(aocl_leaf_index & 0xFFFF'FFFFull);
  *out++ = BFieldElement(aocl_leaf_index >> 32);
  *out = BFieldElement(1);

  Tip5 sponge = Tip5::new_variable_length();
  sponge.absorb(std::span<const BFieldElement, Tip5::kRate>(input.data(), Tip5::kRate));
  sponge.absorb(
      std::span<const BFieldElement, Tip5::kRate>(input.data() + Tip5::kRate, Tip5::kRate));
  const std::vector<uint32_t> relative = sponge.sample_indices(kWindowSize, kNumTrials);
  // The code below relies on this count: min_element needs a non-empty range, and the loop reads
  // relative up to kNumTrials.
  LUMERA_CHECK(relative.size() == kNumTrials, "index sampling gave the wrong count");

  // Widened before the multiplication: a batch number can reach 2^61 - 1, and times 4096 that no
  // longer fits 64 bits.
  const unsigned __int128 batch_offset =
      static_cast<unsigned __int128>(aocl_leaf_index / kBatchSize) * kChunkSize;
  const uint32_t smallest = *std::min_element(relative.begin(), relative.end());
  AbsoluteIndexSet set;
  set.minimum = batch_offset + smallest;
  // Cannot wrap, since smallest is the minimum. Sampling order is kept and repeats are not dropped
  // here, so equal indices would give equal distances.
  for (std::size_t k = 0; k < kNumTrials; ++k) set.distances[k] = relative[k] - smallest;
  return set;
}

std::array<unsigned __int128, kNumTrials> AbsoluteIndexSet::to_array() const {
  std::array<unsigned __int128, kNumTrials> indices{};
  for (std::size_t k = 0; k < kNumTrials; ++k) indices[k] = minimum + distances[k];
  return indices;
}

void AbsoluteIndexSet::encode_binary(lumera::BinaryWriter& w) const {
  w.put_u128(minimum);
  // No count is written because the array's length is fixed.
  for (const uint32_t d : distances) w.put_u32(d);
}

void Chunk::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(relative_indices.size());
  for (const uint32_t i : relative_indices) w.put_u32(i);
}

tl::expected<Chunk, lumera::BinaryError> Chunk::decode_binary(lumera::BinaryReader& r) {
  // The 4 is the byte size of one position, by which the reader judges whether the count can fit.
  // This must come before reserve, or a forged count could ask for huge memory.
  const auto count = r.len(4);
  if (!count) return tl::unexpected(count.error());
  Chunk chunk;
  chunk.relative_indices.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto index = r.u32();
    if (!index) return tl::unexpected(index.error());
    chunk.relative_indices.push_back(*index);
  }
  return chunk;
}

void ChunkDictionary::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(dictionary.size());
  // Entries go out in stored order, neither sorted nor merged.
  for (const auto& [index, entry] : dictionary) {
    w.put_u64(index);
    entry.first.encode_binary(w);
    entry.second.encode_binary(w);
  }
}

tl::expected<ChunkDictionary, lumera::BinaryError> ChunkDictionary::decode_binary(
    lumera::BinaryReader& r) {
  // An entry takes at least its index and two counts.
  const auto count = r.len(3 * sizeof(uint64_t));
  if (!count) return tl::unexpected(count.error());
  ChunkDictionary chunks;
  chunks.dictionary.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto index = r.u64();
    if (!index) return tl::unexpected(index.error());
    // The path comes before the chunk, as in the pair that encode_binary writes; both start with a
    // count, so a swap would misread the bytes.
    auto proof = MmrMembershipProof::decode_binary(r);
    if (!proof) return tl::unexpected(std::move(proof.error()));
    auto chunk = Chunk::decode_binary(r);
    if (!chunk) return tl::unexpected(std::move(chunk.error()));
    chunks.dictionary.emplace_back(*index, std::pair(std::move(*proof), std::move(*chunk)));
  }
  return chunks;
}

void RemovalRecord::encode_binary(lumera::BinaryWriter& w) const {
  absolute_indices.encode_binary(w);
  target_chunks.encode_binary(w);
}

}  // namespace veltor_cash::util_types::mutator_set
