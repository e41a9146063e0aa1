// ActiveWindow and MutatorSetAccumulator: the mutator set as the node returns it (the AOCL,
// the retired chunks of the Bloom filter and its active window), and the hash that a
// transaction kernel commits to. Plain values; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "lumera/binary.h"
#include "lumera/json.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/mmr/mmr_accumulator.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::tip5::Digest;
using lumera::util_types::mmr::MmrAccumulator;

struct ActiveWindow {
  // The set positions of the active window.
  std::vector<uint32_t> sbf;

  friend bool operator==(const ActiveWindow&, const ActiveWindow&) = default;

  // Compact binary form: u64 count, then u32 each.
  void encode_binary(lumera::BinaryWriter& w) const;

  // JSON: {"sbf": [u32, ...]} or [[u32, ...]], by the record rules of lumera/json.h; e.g.
  // "invalid length 0, expected struct ActiveWindow with 1 element".
  [[nodiscard]] static lumera::JsonResult<ActiveWindow> from_json(const lumera::Json& value);
};

struct MutatorSetAccumulator {
  // The append-only commitment list: every addition record.
  MmrAccumulator aocl;
  // The retired chunks of the Bloom filter.
  MmrAccumulator swbf_inactive;
  ActiveWindow swbf_active;

  friend bool operator==(const MutatorSetAccumulator&, const MutatorSetAccumulator&) = default;

  // hash_pair(hash_pair(aocl peaks bagged, swbf_inactive peaks bagged),
  //           hash_pair(hash_varlen(encode(swbf_active)), zero digest)).
  [[nodiscard]] Digest hash() const;

  // Compact binary form: aocl, swbf_inactive (each leaf_count, then the peaks), swbf_active.
  void encode_binary(lumera::BinaryWriter& w) const;

  // JSON: {"aocl": MmrAccumulator, "swbf_inactive": MmrAccumulator, "swbf_active":
  // ActiveWindow} (other keys ignored) or the array of the three; e.g. "missing field
  // `swbf_active`", "invalid length 2, expected struct MutatorSetAccumulator with 3 elements".
  [[nodiscard]] static lumera::JsonResult<MutatorSetAccumulator> from_json(
      const lumera::Json& value);
};

}  // namespace veltor_cash::util_types::mutator_set

// [n + 1, n, position...].
template <>
struct lumera::math::BFieldCodec<veltor_cash::util_types::mutator_set::ActiveWindow>
    : BFieldCodecRecord<veltor_cash::util_types::mutator_set::ActiveWindow,
                        &veltor_cash::util_types::mutator_set::ActiveWindow::sbf> {};
