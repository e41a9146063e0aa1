// Records of the node protocol that callers of the node calls decode from their result texts:
// GetStateResponse with its StateInfo and WalletBalanceInfo, and GetArchivalMutatorSetResponse.
// Each reads the object form (by member name) or the list form (members in declaration order), in
// the frames of the JSON record-reader layer ("invalid type: …, expected struct StateInfo",
// "missing field `height`"). Plain values; pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "lumera/json.h"
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

namespace veltor_native::rpc {

// Coin amounts as decimal text.
struct WalletBalanceInfo {
  std::string confirmed_available;    // "confirmedAvailable"
  std::string confirmed_total;        // "confirmedTotal"
  std::string unconfirmed_available;  // "unconfirmedAvailable"
  std::string unconfirmed_total;      // "unconfirmedTotal"

  friend bool operator==(const WalletBalanceInfo&, const WalletBalanceInfo&) = default;
};

struct StateInfo {
  uint64_t height = 0;               // "height"
  std::string tip_hash;              // "tipHash"
  std::string network;               // "network": the network's name
  WalletBalanceInfo wallet_balance;  // "walletBalance"

  friend bool operator==(const StateInfo&, const StateInfo&) = default;
};

// The result of "node_getState".
struct GetStateResponse {
  StateInfo state;  // "state"

  friend bool operator==(const GetStateResponse&, const GetStateResponse&) = default;
};

// The result of "archival_getArchivalMutatorSet".
struct GetArchivalMutatorSetResponse {
  veltor_cash::util_types::mutator_set::MutatorSetAccumulator
      archival_mutator_set;  // "archivalMutatorSet"

  friend bool operator==(const GetArchivalMutatorSetResponse&,
                         const GetArchivalMutatorSetResponse&) = default;
};

[[nodiscard]] lumera::JsonResult<WalletBalanceInfo> read_wallet_balance_info(
    const lumera::Json& value);
[[nodiscard]] lumera::JsonResult<StateInfo> read_state_info(const lumera::Json& value);
[[nodiscard]] lumera::JsonResult<GetStateResponse> read_get_state_response(
    const lumera::Json& value);
[[nodiscard]] lumera::JsonResult<GetArchivalMutatorSetResponse>
read_get_archival_mutator_set_response(const lumera::Json& value);

}  // namespace veltor_native::rpc
