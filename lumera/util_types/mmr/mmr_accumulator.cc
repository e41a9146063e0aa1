#include "lumera/util_types/mmr/mmr_accumulator.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "lumera/json.h"
#include "lumera/tip5/tip5.h"

namespace lumera::util_types::mmr {
namespace {

using math::BFieldElement;
using tip5::Digest;
using Json = nlohmann::json;

tl::expected<uint64_t, std::string> leaf_count_from_json(const Json& j) {
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer()) {
    return tl::unexpected(fmt::format("invalid value: {}, expected u64", json_unexpected(j)));
  }
  return tl::unexpected(json_invalid_type(j, "u64"));
}

tl::expected<std::vector<Digest>, std::string> peaks_from_json(const Json& j) {
  if (!j.is_array()) {
    return tl::unexpected(json_invalid_type(j, "a sequence"));
  }
  std::vector<Digest> peaks;
  peaks.reserve(j.size());
  for (const Json& element : j) {
    auto digest = tip5::decode_digest_json_seq_element(element);
    if (!digest) return tl::unexpected(digest.error());
    peaks.push_back(*digest);
  }
  return peaks;
}

}  // namespace

Digest MmrAccumulator::bag_peaks() const {
  std::array<BFieldElement, 10> leaf_count_chunk{};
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
  MmrAccumulator acc;
  if (j.is_object()) {
    // Present members are read before absent ones are reported.
    const auto leaf_count = j.find("leaf_count");
    const auto peaks = j.find("peaks");
    if (leaf_count != j.end()) {
      auto count = leaf_count_from_json(*leaf_count);
      if (!count) return tl::unexpected(count.error());
      acc.leaf_count = *count;
    }
    if (peaks != j.end()) {
      auto digests = peaks_from_json(*peaks);
      if (!digests) return tl::unexpected(digests.error());
      acc.peaks = std::move(*digests);
    }
    if (leaf_count == j.end()) return tl::unexpected(std::string("missing field `leaf_count`"));
    if (peaks == j.end()) return tl::unexpected(std::string("missing field `peaks`"));
    return acc;
  }
  if (j.is_array()) {
    // Elements are read in order; a short array fails at the first missing element.
    const std::size_t n = j.size();
    const auto too_short = [n] {
      return tl::unexpected(
          fmt::format("invalid length {}, expected struct MmrAccumulator with 2 elements", n));
    };
    if (n < 1) return too_short();
    auto count = leaf_count_from_json(j[0]);
    if (!count) return tl::unexpected(count.error());
    if (n < 2) return too_short();
    auto digests = peaks_from_json(j[1]);
    if (!digests) return tl::unexpected(digests.error());
    if (n > 2) {
      return tl::unexpected(fmt::format("invalid length {}, expected fewer elements in array", n));
    }
    acc.leaf_count = *count;
    acc.peaks = std::move(*digests);
    return acc;
  }
  return tl::unexpected(json_invalid_type(j, "struct MmrAccumulator"));
}

}  // namespace lumera::util_types::mmr
