// CoinbaseAmount: the amount of a stored optional coinbase, on the stack. Memory at the pointer:
// the variant (0 none, 1 some), then for some the amount's four u32 limbs, lowest first. Leaves
// the amount as a u128 (highest limb deepest), four zeros for none. A variant other than 0 and 1
// fails a plain assert; an amount above the largest amount (unsigned, so a negative amount too)
// fails with error id 1000200. Thread-safe: a stateless value.
#pragma once

#include <string>
#include <vector>

#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount {

using oasm_lib::traits::basic_snippet::DeclaredSnippet;
using oasm_lib::traits::basic_snippet::LabelledInstruction;

// (*coinbase) → (coinbase_amount: u128).
class CoinbaseAmount final : public DeclaredSnippet {
 public:
  static constexpr int64_t kErrorId = 1'000'200;

  // Label "oasm_veltor_coinbase_amount"; the inner labels append "_has_coinbase" and
  // "_no_coinbase".
  CoinbaseAmount();
  // Imports the u128 less-than.
  [[nodiscard]] std::vector<LabelledInstruction> code(
      oasm_lib::library::Library& library) const override;
};

}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm::coinbase_amount
