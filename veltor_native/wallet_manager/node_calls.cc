// WalletManager's node calls: each runs its exchange on the blocking pool.
#include "veltor_native/rpc/node_calls.h"

#include <utility>

#include "veltor_native/runtime/runtime.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::wallet_manager {

using runtime::Completion;
using runtime::settle_from_blocking_pool;

// The address is taken by value and moved into the closure, which then owns its text and can still
// run after this method has returned and the caller's string is gone. The method returns nothing,
// so a caller learns the outcome through `done`.
void WalletManager::get_state_call(std::string rpc_url, Completion done) {
  settle_from_blocking_pool(done, [url = std::move(rpc_url)] { return rpc::get_state(url); });
}

void WalletManager::get_chain_height_call(std::string rpc_url, Completion done) {
  settle_from_blocking_pool(done,
                            [url = std::move(rpc_url)] { return rpc::get_chain_height(url); });
}

// An absent depth is handed on as absent: no default is filled in here, whereas
// build_get_utxos_request writes kDefaultMaxSearchDepth in that case. That builder also requires
// an end block, which this call has no parameter for.
void WalletManager::get_utxos_from_view_key_call(std::string rpc_url, std::string view_key,
                                                 int64_t start_block,
                                                 std::optional<int64_t> max_search_depth,
                                                 Completion done) {
  // [=] copies just the outer names the body uses, here start_block and max_search_depth. Keep the
  // body to url and key: naming rpc_url or view_key would capture the parameter as well, possibly
  // after its text has been moved out.
  settle_from_blocking_pool(done, [=, url = std::move(rpc_url), key = std::move(view_key)] {
    return rpc::get_utxos_from_view_key(url, key, start_block, max_search_depth);
  });
}

// The end block may be absent but the depth must be given, unlike the UTXO call above, whose depth
// is optional. A plain int64_t converts to std::optional<int64_t>, so numbers passed in the wrong
// order still compile.
void WalletManager::get_addition_records_from_view_key_call(
    std::string rpc_url, std::string view_key, int64_t start_block,
    std::optional<int64_t> end_block, int64_t max_search_depth, Completion done) {
  settle_from_blocking_pool(done, [=, url = std::move(rpc_url), key = std::move(view_key)] {
    return rpc::get_addition_records_from_view_key(url, key, start_block, end_block,
                                                   max_search_depth);
  });
}

void WalletManager::get_utxo_creation_block_call(std::string rpc_url, std::string addition_record,
                                                 std::optional<int64_t> max_search_depth,
                                                 Completion done) {
  settle_from_blocking_pool(done,
                            [=, url = std::move(rpc_url), record = std::move(addition_record)] {
                              return rpc::get_utxo_creation_block(url, record, max_search_depth);
                            });
}

void WalletManager::get_archival_mutator_set(std::string rpc_url, Completion done) {
  settle_from_blocking_pool(
      done, [url = std::move(rpc_url)] { return rpc::get_archival_mutator_set(url); });
}

// The depth is text here, not a number, and is passed on unparsed. All six inputs are strings, so
// the compiler cannot catch two that are swapped; the captures and the call below both keep the
// parameter order.
void WalletManager::generate_utxo_with_proof_call(std::string rpc_url, std::string utxo_hex,
                                                  std::string addition_record_hex,
                                                  std::string sender_randomness_hex,
                                                  std::string receiver_preimage_hex,
                                                  std::string max_search_depth, Completion done) {
  settle_from_blocking_pool(
      done, [url = std::move(rpc_url), utxo = std::move(utxo_hex),
             record = std::move(addition_record_hex), sender = std::move(sender_randomness_hex),
             receiver = std::move(receiver_preimage_hex), depth = std::move(max_search_depth)] {
        return rpc::generate_utxo_with_proof(url, utxo, record, sender, receiver, depth);
      });
}

void WalletManager::submit_transaction_call(std::string rpc_url, std::string transaction_hex,
                                            Completion done) {
  // The lambda is not mutable, so its captures are const in the body: the transaction text stays
  // whole in the closure until the closure is destroyed.
  settle_from_blocking_pool(done, [url = std::move(rpc_url), tx = std::move(transaction_hex)] {
    return rpc::submit_transaction(url, tx);
  });
}

}  // namespace veltor_native::wallet_manager
