// CreateTxError: why a transaction could not be created. Plain value.
#pragma once

#include <string>

#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

namespace veltor_cash::api::tx_initiation::error {

using protocol::consensus::type_scripts::NativeCurrencyAmount;

struct CreateTxError {
  enum class Kind {
    kMissingData,
    kNegativeFee,
    kTotalSpendTooLarge,
    kInsufficientFunds,
    kExactChangeViolated,
    kChangeKeyTypeUnusable,
    kImmutableWallet,
    kNoMutatorSetAfter,
  };

  Kind kind = Kind::kMissingData;
  // Set for kInsufficientFunds only.
  NativeCurrencyAmount requested{};
  NativeCurrencyAmount available{};

  [[nodiscard]] static CreateTxError insufficient_funds(NativeCurrencyAmount requested,
                                                        NativeCurrencyAmount available) {
    return {Kind::kInsufficientFunds, requested, available};
  }

  friend bool operator==(const CreateTxError&, const CreateTxError&) = default;

  // The error's text, amounts in their display form.
  [[nodiscard]] std::string to_string() const;
};

}  // namespace veltor_cash::api::tx_initiation::error
