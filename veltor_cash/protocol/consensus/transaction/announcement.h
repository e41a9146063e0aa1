// Announcement: a list of field elements that a transaction kernel carries for the receivers
// of its outputs, such as an encrypted UTXO notification. Plain value.
#pragma once

#include <vector>

#include "lumera/math/b_field_element.h"

namespace veltor_cash::protocol::consensus::transaction {

struct Announcement {
  std::vector<lumera::math::BFieldElement> message;

  friend bool operator==(const Announcement&, const Announcement&) = default;
};

}  // namespace veltor_cash::protocol::consensus::transaction
