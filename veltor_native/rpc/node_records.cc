#include "veltor_native/rpc/node_records.h"

#include <utility>

namespace veltor_native::rpc {

using lumera::Json;
using lumera::JsonField;
using lumera::JsonResult;

JsonResult<WalletBalanceInfo> read_wallet_balance_info(const Json& value) {
  auto fields = lumera::read_json_record(
      value, "WalletBalanceInfo", JsonField{"confirmedAvailable", lumera::read_json_string},
      JsonField{"confirmedTotal", lumera::read_json_string},
      JsonField{"unconfirmedAvailable", lumera::read_json_string},
      JsonField{"unconfirmedTotal", lumera::read_json_string});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  auto& [confirmed_available, confirmed_total, unconfirmed_available, unconfirmed_total] = *fields;
  return WalletBalanceInfo{std::move(confirmed_available), std::move(confirmed_total),
                           std::move(unconfirmed_available), std::move(unconfirmed_total)};
}

JsonResult<StateInfo> read_state_info(const Json& value) {
  auto fields =
      lumera::read_json_record(value, "StateInfo", JsonField{"height", lumera::read_json_u64},
                               JsonField{"tipHash", lumera::read_json_string},
                               JsonField{"network", lumera::read_json_string},
                               JsonField{"walletBalance", read_wallet_balance_info});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  auto& [height, tip_hash, network, wallet_balance] = *fields;
  return StateInfo{height, std::move(tip_hash), std::move(network), std::move(wallet_balance)};
}

JsonResult<GetStateResponse> read_get_state_response(const Json& value) {
  auto fields =
      lumera::read_json_record(value, "GetStateResponse", JsonField{"state", read_state_info});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  return GetStateResponse{std::move(std::get<0>(*fields))};
}

JsonResult<GetArchivalMutatorSetResponse> read_get_archival_mutator_set_response(
    const Json& value) {
  auto fields = lumera::read_json_record(
      value, "GetArchivalMutatorSetResponse",
      JsonField{"archivalMutatorSet",
                veltor_cash::util_types::mutator_set::MutatorSetAccumulator::from_json});
  if (!fields) return tl::unexpected(std::move(fields.error()));
  return GetArchivalMutatorSetResponse{std::move(std::get<0>(*fields))};
}

}  // namespace veltor_native::rpc
