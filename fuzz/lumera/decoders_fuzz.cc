// Feeds arbitrary input to the decoders of outside data. The first byte picks the decoder; the
// rest is its input (for the field-element codec, little-endian 8-byte words taken modulo p).
// Every accepted input must re-encode to itself, or read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "lumera/binary.h"
#include "lumera/json.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"
#include "lumera/util_types/mmr/mmr_membership_proof.h"

namespace {

using lumera::math::BFieldCodecable;
using lumera::math::BFieldElement;
using lumera::util_types::mmr::MmrAccumulator;
using lumera::util_types::mmr::MmrMembershipProof;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<BFieldElement> words(std::span<const uint8_t> bytes) {
  std::vector<BFieldElement> out;
  out.reserve(bytes.size() / 8);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    uint64_t w = 0;
    for (int b = 0; b < 8; ++b) w |= static_cast<uint64_t>(bytes[i + b]) << (8 * b);
    out.emplace_back(w);
  }
  return out;
}

// The strict codec decoder accepts exactly the canonical encodings.
template <BFieldCodecable T>
void codec_round_trip(std::span<const uint8_t> bytes) {
  const std::vector<BFieldElement> in = words(bytes);
  const auto value = lumera::math::decode<T>(in);
  if (value) check(lumera::math::encode(*value) == in);
}

// The compact binary reader may stop early; what it read must write and read back the same.
template <typename T>
void binary_round_trip(std::span<const uint8_t> bytes) {
  lumera::BinaryReader r(bytes);
  const auto value = T::decode_binary(r);
  if (!value) return;
  lumera::BinaryWriter w;
  value->encode_binary(w);
  check(w.bytes().size() == r.position());
  lumera::BinaryReader again(w.bytes());
  const auto reread = T::decode_binary(again);
  check(reread.has_value() && *reread == *value && again.remaining() == 0);
}

void json_read(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto j = lumera::parse_json(text);
  // The record layer's parser accepts what the library's own accepts.
  check(j.has_value() == nlohmann::json::accept(text));
  if (!j) return;
  const auto acc = MmrAccumulator::from_json(*j);
  if (!acc) return;
  nlohmann::json peaks = nlohmann::json::array();
  for (const auto& peak : acc->peaks) peaks.push_back(peak.to_hex());
  const auto reread =
      MmrAccumulator::from_json({{"leaf_count", acc->leaf_count}, {"peaks", peaks}});
  check(reread.has_value() && *reread == *acc);
}

using Chunk = std::vector<uint32_t>;
using Record = std::tuple<bool, std::vector<lumera::math::XFieldElement>,
                          std::optional<std::vector<uint32_t>>, __int128>;
using Enum = std::variant<std::monostate, uint64_t, std::vector<std::pair<uint64_t, Chunk>>>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 11) {
    case 0: codec_round_trip<std::vector<BFieldElement>>(rest); break;
    case 1: codec_round_trip<std::vector<std::vector<uint64_t>>>(rest); break;
    case 2: codec_round_trip<std::optional<unsigned __int128>>(rest); break;
    case 3: codec_round_trip<Record>(rest); break;
    case 4: codec_round_trip<Enum>(rest); break;
    case 5: codec_round_trip<std::vector<std::optional<std::vector<Chunk>>>>(rest); break;
    case 6: codec_round_trip<MmrAccumulator>(rest); break;
    case 7:
      codec_round_trip<std::vector<std::pair<uint64_t, std::pair<MmrMembershipProof, Chunk>>>>(
          rest);
      break;
    case 8: binary_round_trip<MmrAccumulator>(rest); break;
    case 9: binary_round_trip<MmrMembershipProof>(rest); break;
    case 10: json_read(rest); break;
  }
  return 0;
}
