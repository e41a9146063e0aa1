/*
 * Turns an error into its text with one switch over the kind; only kInsufficientFunds adds data,
 * the two amounts, while the other kinds give fixed sentences.
 */
#include "veltor_cash/api/tx_initiation/error.h"

#include <fmt/format.h>

namespace veltor_cash::api::tx_initiation::error {

std::string CreateTxError::to_string() const {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a kind is added.
  switch (kind) {
    case Kind::kMissingData: return "missing required data to build transaction";
    case Kind::kNegativeFee: return "Transaction with negative fees not allowed";
    case Kind::kTotalSpendTooLarge: return "total spend amount is too large";
    case Kind::kInsufficientFunds:
      return fmt::format("insufficient funds. requested: {}, available: {}", requested.to_string(),
                         available.to_string());
    case Kind::kExactChangeViolated:
      return "ChangePolicy = ExactChange, but input amount exceeds output amount";
    case Kind::kChangeKeyTypeUnusable:
      return "provided key_type cannot be used for receiving change.";
    case Kind::kImmutableWallet: return "cannot generate change key for immutable wallet.";
    case Kind::kNoMutatorSetAfter: return "tip does not have mutator-set-after";
  }
  // Reached only when kind holds a value outside the enumerators, such as one made by a cast.
  return "unknown transaction error";
}

}  // namespace veltor_cash::api::tx_initiation::error
