/*
 * Hashes the mutator set, writes it as bytes and reads it from JSON. The accumulator's writer and
 * JSON reader call those of its parts, the active window among them. A JSON error in a part is
 * returned as it came, and no partly filled value is built.
 */
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::util_types::mutator_set {

using lumera::JsonField;
using lumera::tip5::Tip5;

void ActiveWindow::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(sbf.size());
  for (const uint32_t position : sbf) w.put_u32(position);
}

lumera::JsonResult<ActiveWindow> ActiveWindow::from_json(const lumera::Json& value) {
  auto fields = lumera::read_json_record(
      value, "ActiveWindow", JsonField{"sbf", lumera::read_json_list(lumera::read_json_u32)});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  return ActiveWindow{std::move(std::get<0>(*fields))};
}

Digest MutatorSetAccumulator::hash() const {
  // The window is hashed over its field encoding, not its byte form, so a change to the
  // ActiveWindow codec changes this hash.
  const Digest window = Tip5::hash_varlen(lumera::math::encode(swbf_active));
  // The zero digest takes the fourth place, so that three digests fill a tree of two levels.
  return Tip5::hash_pair(Tip5::hash_pair(aocl.bag_peaks(), swbf_inactive.bag_peaks()),
                         Tip5::hash_pair(window, Digest()));
}

void MutatorSetAccumulator::encode_binary(lumera::BinaryWriter& w) const {
  aocl.encode_binary(w);
  swbf_inactive.encode_binary(w);
  swbf_active.encode_binary(w);
}

lumera::JsonResult<MutatorSetAccumulator> MutatorSetAccumulator::from_json(
    const lumera::Json& value) {
  auto fields = lumera::read_json_record(value, "MutatorSetAccumulator",
                                         JsonField{"aocl", MmrAccumulator::from_json},
                                         JsonField{"swbf_inactive", MmrAccumulator::from_json},
                                         JsonField{"swbf_active", ActiveWindow::from_json});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  // The names bind by position, in the order of the JsonField arguments. The first two have the
  // same type, so swapping them would still compile and would exchange the two MMRs.
  auto& [aocl, swbf_inactive, swbf_active] = *fields;
  return MutatorSetAccumulator{std::move(aocl), std::move(swbf_inactive), std::move(swbf_active)};
}

}  // namespace veltor_cash::util_types::mutator_set
