// The module's exports, recorded at load time in this order (the file's static
// initialisation order): initNativeModule, getVersion, the class WalletManager and its 18
// properties, the class SimpleTransactionBuilder and its 2; and the entry point that defines
// them on each environment that loads the module.
#include <node_api.h>

#include <string>

#include "veltor_native/error/error.h"
#include "veltor_native/module_functions/module_functions.h"
#include "veltor_native/napi/classes.h"
#include "veltor_native/napi/frames.h"
#include "veltor_native/napi/registry.h"
#include "veltor_native/runtime/runtime.h"
#include "veltor_native/simple_transaction_builder/simple_transaction_builder.h"
#include "veltor_native/wallet_manager/wallet_manager.h"

namespace veltor_native::napi {
namespace {

using simple_transaction_builder::SimpleTransactionBuilder;
using wallet_manager::WalletManager;

// These pointers are template arguments, so every callback below is its own instantiation, tied to
// its class at compile time. Module functions that belong to no class pass nullptr in this place.
constexpr const ClassInfo* kWm = &kWalletManager;
constexpr const ClassInfo* kStb = &kSimpleTransactionBuilder;

// The lambda runs while the library is being loaded, before the entry point below. It only records
// names and callbacks, since no environment exists yet in which JavaScript values could be made.
// Constants in one file initialise from top to bottom, so moving one changes the order in which
// define creates the exports.
const Registrar kInitNativeModule([](Registry& r) {
  r.add_function("initNativeModule", "init_native_module",
                 module_function<&module_functions::init_native_module>);
});
const Registrar kGetVersion([](Registry& r) {
  r.add_function("getVersion", "get_version", module_function<&module_functions::get_version>);
});
// Has to stay above kWalletManagerProperties: add_properties looks the class up by this name and
// panics if it is not recorded yet.
const Registrar kWalletManagerClass([](Registry& r) { r.add_class("WalletManager"); });
// The entry named "constructor" is not an ordinary method: define picks it out by that name and
// passes its callback to napi_define_class. The 18 entries therefore give 17 prototype methods,
// and a list without that entry makes define panic.
const Registrar kWalletManagerProperties([](Registry& r) {
  // buildChainHeightRequest is served by buildTestRpcRequest's callback.
  constexpr napi_callback test_rpc_request =
      sync_method<kWm, &WalletManager::build_test_rpc_request>;
  r.add_properties(
      "WalletManager",
      {
          {"buildChainHeaderRequest", sync_method<kWm, &WalletManager::build_chain_header_request>},
          {"buildChainHeightRequest", test_rpc_request},
          {"buildGetUtxoCreationBlockRequest",
           sync_method<kWm, &WalletManager::build_get_utxo_creation_block_request>},
          {"buildGetUtxosRequest", sync_method<kWm, &WalletManager::build_get_utxos_request>},
          {"buildTestRpcRequest", test_rpc_request},
          {"constructor", constructor<kWm>},
          {"createLockScriptAndWitness",
           sync_method<kWm, &WalletManager::create_lock_script_and_witness>},
          {"generateKeysFromSeed", sync_method<kWm, &WalletManager::generate_keys_from_seed>},
          {"generateUtxoWithProofCall",
           async_method<kWm, &WalletManager::generate_utxo_with_proof_call>},
          {"getAdditionRecordsFromViewKeyCall",
           async_method<kWm, &WalletManager::get_addition_records_from_view_key_call>},
          {"getArchivalMutatorSet", async_method<kWm, &WalletManager::get_archival_mutator_set>},
          {"getChainHeightCall", async_method<kWm, &WalletManager::get_chain_height_call>},
          {"getNetworkInfo", sync_method<kWm, &WalletManager::get_network_info>},
          {"getStateCall", async_method<kWm, &WalletManager::get_state_call>},
          {"getUtxoCreationBlockCall",
           async_method<kWm, &WalletManager::get_utxo_creation_block_call>},
          {"getUtxosFromViewKeyCall",
           async_method<kWm, &WalletManager::get_utxos_from_view_key_call>},
          {"spendingKeyToViewKeyHex",
           sync_method<kWm, &WalletManager::spending_key_to_view_key_hex>},
          {"submitTransactionCall", async_method<kWm, &WalletManager::submit_transaction_call>},
      });
});
const Registrar kSimpleTransactionBuilderClass([](Registry& r) {
  r.add_class("SimpleTransactionBuilder");
});
// Once define has set the constructor aside, buildTransaction is the one method left for the
// prototype.
const Registrar kSimpleTransactionBuilderProperties([](Registry& r) {
  r.add_properties(
      "SimpleTransactionBuilder",
      {
          {"buildTransaction", async_method<kStb, &SimpleTransactionBuilder::build_transaction>},
          {"constructor", constructor<kStb>},
      });
});

}  // namespace
}  // namespace veltor_native::napi

// Runs once for each environment that loads the module, worker threads included, while the
// recorded registry is shared by them all. A failing step leaves a pending exception and returns
// null.
NAPI_MODULE_INIT() {
  using namespace veltor_native;
  std::string failure;
  // Comes before the runtime registration so that a failure here has nothing to undo. `failure` is
  // filled only when define returns an error.
  if (const napi_status status = napi::Registry::instance().define(env, exports, &failure);
      status != napi_ok) {
    napi::throw_error(env, napi::call_failed(status, failure));
    return nullptr;
  }
  // Each registration needs one matching unregister_environment call: the clean-up hook makes it
  // when the environment is torn down, or the branch below does if the hook cannot be added.
  runtime::RuntimeSlot::instance().register_environment(runtime::Options::from_environment());
  const napi_status status = napi_add_env_cleanup_hook(
      env, [](void*) { runtime::RuntimeSlot::instance().unregister_environment(); }, nullptr);
  // Without the hook nothing would later balance the registration, so it is taken back here before
  // throwing.
  if (status != napi_ok) {
    runtime::RuntimeSlot::instance().unregister_environment();
    napi::throw_error(env, napi::call_failed(status, "Failed to register the clean-up hook"));
    return nullptr;
  }
  return exports;
}
