/*
 * Reduces a Merkle mountain range to one digest and converts it to and from its stored forms.
 * Bagging starts from a hash of the leaf count and folds the peaks in from last to first, so count
 * and peak order both affect the result. The readers stop at the first error and return no partial
 * value.
 */
#include "lumera/util_types/mmr/mmr_accumulator.h"

#include <array>
#include <nlohmann/json.hpp>

#include "lumera/json.h"
#include "lumera/tip5/tip5.h"

namespace lumera::util_types::mmr {
using math::BFieldElement;
using tip5::Digest;

Digest MmrAccumulator::bag_peaks() const {
  std::array<BFieldElement, 10> leaf_count_chunk{};
  // Two 32-bit halves, because a full u64 can reach the field modulus and distinct counts would
  // then reduce to one element.
  leaf_count_chunk[0] = BFieldElement(leaf_count & 0xFFFF'FFFFull);
  leaf_count_chunk[1] = BFieldElement(leaf_count >> 32);
  Digest acc = tip5::Tip5::hash_chunk(leaf_count_chunk);
  for (auto peak = peaks.rbegin(); peak != peaks.rend(); ++peak) {
    acc = tip5::Tip5::hash_pair(*peak, acc);
  }
  return acc;
}

void MmrAccumulator::encode_binary(BinaryWriter& w) const {
  w.put_u64(leaf_count);
  w.put_len(peaks.size());
  for (const Digest& peak : peaks) tip5::encode_digest_binary(peak, w);
}

tl::expected<MmrAccumulator, BinaryError> MmrAccumulator::decode_binary(BinaryReader& r) {
  MmrAccumulator acc;
  auto leaf_count = r.u64();
  if (!leaf_count) return tl::unexpected(leaf_count.error());
  acc.leaf_count = *leaf_count;
  // Passing the 40 bytes a peak takes bounds the count by the input left, and so the reserve
  // below.
  auto count = r.len(Digest::kLen * 8);
  if (!count) return tl::unexpected(count.error());
  acc.peaks.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    auto peak = tip5::decode_digest_binary(r);
    if (!peak) return tl::unexpected(peak.error());
    acc.peaks.push_back(*peak);
  }
  return acc;
}

tl::expected<MmrAccumulator, std::string> MmrAccumulator::from_json(const Json& j) {
  auto fields =
      read_json_record(j, "MmrAccumulator", JsonField{"leaf_count", read_json_u64},
                       JsonField{"peaks", read_json_list(tip5::decode_digest_json_seq_element)});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  auto& [leaf_count, peaks] = *fields;
  return MmrAccumulator{leaf_count, std::move(peaks)};
}

}  // namespace lumera::util_types::mmr
