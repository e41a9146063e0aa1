// The assertion error ids of the consensus programs and of their snippets (1000000 and up),
// and of the library code they embed. A failed assertion stops the VM run with its id.
// Programs with a range of ids document each id where they raise it.
#pragma once

#include <cstdint>

namespace veltor_cash::protocol::proof_abstractions::oasm::error_ids {

// RemovalRecordsIntegrity: 1000000 to 1000004.
inline constexpr int64_t kRemovalRecordsIntegrityFirst = 1'000'000;

// NativeCurrency.
inline constexpr int64_t kCoinbaseSizeIndicator = 1'000'030;    // neither 1 nor 5
inline constexpr int64_t kSaltedUtxosHashMismatch = 1'000'031;  // differs from standard input
inline constexpr int64_t kNoInflation = 1'000'032;              // inputs != outputs + fee
inline constexpr int64_t kTimeLockedShareTooSmall = 1'000'033;  // below half the output
inline constexpr int64_t kFeeTooLarge = 1'000'034;              // above the largest amount
inline constexpr int64_t kFeeTooSmall = 1'000'035;              // below its negation
inline constexpr int64_t kTotalOutputTooLarge = 1'000'036;
inline constexpr int64_t kTotalOutputNegative = 1'000'037;
inline constexpr int64_t kNegativeFeeWithCoinbase = 1'000'038;
inline constexpr int64_t kCoinbaseDiscriminant = 1'000'040;  // neither 0 nor 1

// Amount snippets.
inline constexpr int64_t kCoinAmountTooLarge = 1'000'039;       // ReadAndAddAmount
inline constexpr int64_t kNativeCurrencyStateSize = 1'000'400;  // ReadAndAddAmount: not 4
inline constexpr int64_t kUtxoSizeIndicator = 1'000'401;        // TotalAmountMainLoop
inline constexpr int64_t kCoinSizeIndicator = 1'000'402;        // AddAllAmountsAndCheckTimeLock
inline constexpr int64_t kTimeLockStateSize = 1'000'403;        // TestTimeLockAndMaybeMark: not 1

// CoinbaseAmount.
inline constexpr int64_t kCoinbaseAmount = 1'000'200;

// CollectLockScripts.
inline constexpr int64_t kCollectLockScripts = 1'000'260;

// KernelToOutputs: 1000270 to 1000272.
inline constexpr int64_t kKernelToOutputsFirst = 1'000'270;

// CollectTypeScripts: 1000510 to 1000515.
inline constexpr int64_t kCollectTypeScriptsFirst = 1'000'510;

// Library code: u128 safe addition overflow; object layout (size indicator not below 2^28,
// wrong size, field access over a bad indicator).
inline constexpr int64_t kU128AdditionOverflow = 170;
inline constexpr int64_t kSizeIndicatorTooLarge = 180;
inline constexpr int64_t kSizeIndicatorWrong = 181;
inline constexpr int64_t kGetFieldSizeIndicator = 184;
inline constexpr int64_t kGetFieldWithSizeIndicator = 185;

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::error_ids
