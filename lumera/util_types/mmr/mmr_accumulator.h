// MmrAccumulator: the compact form of a Merkle mountain range (its leaf count and the roots
// of its perfect subtrees), with the bagging of its peaks and its codec, compact binary and
// JSON forms (grammar in mmr.md). Plain value; every operation is pure and safe on any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"

namespace lumera::util_types::mmr {

struct MmrAccumulator {
  // The number of leaves ever appended.
  uint64_t leaf_count = 0;
  // One root per perfect subtree, the tallest (lowest leaf indices) first. A well-formed
  // accumulator has one peak per set bit of leaf_count; nothing here checks that.
  std::vector<tip5::Digest> peaks;

  friend bool operator==(const MmrAccumulator&, const MmrAccumulator&) = default;

  // The single digest of the whole range: the fixed-length hash of the ten elements
  // [leaf_count low 32 bits, high 32 bits, 0 x 8], then for each peak from the last to the
  // first acc = hash_pair(peak, acc). Never fails, whatever the peak count.
  [[nodiscard]] tip5::Digest bag_peaks() const;

  // Compact binary form: leaf_count (u64), then the peaks (u64 count, 40 bytes each). The
  // reader fails with the binary reader's error when the bytes run out; a count the bytes
  // cannot hold fails before anything is reserved. Bytes after the record are left unread.
  void encode_binary(BinaryWriter& w) const;
  [[nodiscard]] static tl::expected<MmrAccumulator, BinaryError> decode_binary(BinaryReader& r);

  // JSON form: {"leaf_count": u64, "peaks": [digest text, ...]} (other members ignored), or
  // the array [leaf_count, peaks], read by the record rules of lumera/json.h. The error is
  // the reader's message, e.g. "missing field `peaks`", "duplicate field `peaks`" (text
  // parsed with parse_json) or "invalid type: null, expected struct MmrAccumulator".
  [[nodiscard]] static tl::expected<MmrAccumulator, std::string> from_json(const nlohmann::json& j);
};

// = accumulator.bag_peaks().
[[nodiscard]] inline tip5::Digest bag_peaks(const MmrAccumulator& accumulator) {
  return accumulator.bag_peaks();
}

}  // namespace lumera::util_types::mmr

// Fields in declaration order; the codec writes the peaks list (behind its length) first,
// then leaf_count as two elements: 5k + 4 elements for k peaks.
template <>
struct lumera::math::BFieldCodec<lumera::util_types::mmr::MmrAccumulator>
    : BFieldCodecRecord<lumera::util_types::mmr::MmrAccumulator,
                        &lumera::util_types::mmr::MmrAccumulator::leaf_count,
                        &lumera::util_types::mmr::MmrAccumulator::peaks> {};
