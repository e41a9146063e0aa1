// Announcement: a list of field elements that a transaction kernel carries for the receivers
// of its outputs, such as an encrypted UTXO notification. Plain value.
#pragma once

#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/math/b_field_element.h"

namespace veltor_cash::protocol::consensus::transaction {

struct Announcement {
  std::vector<lumera::math::BFieldElement> message;

  friend bool operator==(const Announcement&, const Announcement&) = default;

  // Compact binary form: u64 count, then each element's canonical value as u64.
  void encode_binary(lumera::BinaryWriter& w) const {
    w.put_len(message.size());
    for (const lumera::math::BFieldElement& e : message) w.put_u64(e.value());
  }
};

}  // namespace veltor_cash::protocol::consensus::transaction

// [m + 1, m, element...].
template <>
struct lumera::math::BFieldCodec<veltor_cash::protocol::consensus::transaction::Announcement>
    : BFieldCodecRecord<veltor_cash::protocol::consensus::transaction::Announcement,
                        &veltor_cash::protocol::consensus::transaction::Announcement::message> {};
