// Test-only fixtures: seeds and the generation keys derived from them.
#pragma once

#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "veltor_cash/state/wallet/address/generation_address.h"

namespace veltor_cash::state::wallet::address::testing_keys {

// A seed of five distinct elements that differs for each `n`; one of them lies just below p.
inline lumera::tip5::Digest seed(int n) {
  using lumera::math::BFieldElement;
  const auto k = static_cast<uint64_t>(n);
  return {{BFieldElement(k), BFieldElement(0x1234'5678'9abc'def0 + k),
           BFieldElement(BFieldElement::kP - 1 - k), BFieldElement(k << 40),
           BFieldElement(0xdead'beef + 3 * k)}};
}

inline generation_address::GenerationSpendingKey generation_key(int n) {
  return generation_address::GenerationSpendingKey::derive_from_seed(seed(n));
}

}  // namespace veltor_cash::state::wallet::address::testing_keys
