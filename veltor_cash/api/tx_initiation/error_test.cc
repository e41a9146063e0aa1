/*
 * Pins the exact wording of each error kind through a table of errors and texts compared one by
 * one.
 */
#include "veltor_cash/api/tx_initiation/error.h"

#include <gtest/gtest.h>

namespace veltor_cash::api::tx_initiation::error {
namespace {

using Kind = CreateTxError::Kind;

TEST(CreateTxError, Texts) {
  // An entry with a kind alone leaves both amounts at their defaults, which those texts do not
  // show. With amounts, -2 coins checks the sign, and 0.25 and 1.5 of the last shown digit print
  // as 0 and 1, so digits past the eighth decimal are cut off.
  const struct {
    CreateTxError error;
    const char* text;
  } cases[] = {
      {{Kind::kMissingData}, "missing required data to build transaction"},
      {{Kind::kNegativeFee}, "Transaction with negative fees not allowed"},
      {{Kind::kTotalSpendTooLarge}, "total spend amount is too large"},
      {CreateTxError::insufficient_funds(NativeCurrencyAmount::coins(5),
                                         NativeCurrencyAmount::coins(-2)),
       "insufficient funds. requested: 5.00000000, available: -2.00000000"},
      // Display rounding: a quarter of the smallest displayed digit and 1.5 units of it.
      {CreateTxError::insufficient_funds(
           NativeCurrencyAmount{NativeCurrencyAmount::kUnitsPerCoin / 400'000'000},
           NativeCurrencyAmount{NativeCurrencyAmount::kUnitsPerCoin / 100'000'000 * 3 / 2}),
       "insufficient funds. requested: 0.00000000, available: 0.00000001"},
      {{Kind::kExactChangeViolated},
       "ChangePolicy = ExactChange, but input amount exceeds output amount"},
      {{Kind::kChangeKeyTypeUnusable}, "provided key_type cannot be used for receiving change."},
      {{Kind::kImmutableWallet}, "cannot generate change key for immutable wallet."},
      {{Kind::kNoMutatorSetAfter}, "tip does not have mutator-set-after"},
  };
  // No case name is needed, as a mismatch prints both texts.
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace veltor_cash::api::tx_initiation::error
