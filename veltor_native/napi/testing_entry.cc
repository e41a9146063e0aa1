// Entry points of the module's test build only (never in the shipped module): the VM
// self-test, bodies that panic, a view of the runtime slot, for the JavaScript tests of the
// call frames; and the transaction build's node steps against a stand-in node.
#include <node_api.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumera/json.h"
#include "lumera/panic.h"
#include "veltor_native/module_functions/module_functions.h"
#include "veltor_native/napi/frames.h"
#include "veltor_native/napi/registry.h"
#include "veltor_native/runtime/runtime.h"
#include "veltor_native/simple_transaction_builder/details.h"
#include "veltor_native/simple_transaction_builder/membership.h"

namespace veltor_native::napi {
namespace {

using runtime::Completion;
using runtime::Runtime;
using runtime::RuntimeSlot;

// kind 0: a panic of fixed text; 1: one formatted at run time; 2: an exception that is no
// panic; else resolves with `text`.
void async_panic(std::string text, int64_t kind, Completion done) {
  if (kind == 0) lumera::panic(text);
  if (kind == 1) lumera::panic_fmt("{}", text);
  if (kind == 2) throw std::runtime_error(text);
  done.settle(std::move(text));
}

// As async_panic, synchronously.
std::string sync_panic(std::string text, int64_t kind) {
  if (kind == 0) lumera::panic(text);
  if (kind == 1) lumera::panic_fmt("{}", text);
  if (kind == 2) throw std::runtime_error(text);
  return text;
}

std::string runtime_state() {
  return std::string("{\"entered\":") + (Runtime::current() != nullptr ? "true" : "false") +
         ",\"unlocked\":" + (RuntimeSlot::instance().unlocked() ? "true" : "false") + "}";
}

// The calling thread's view, outside any frame.
napi_value raw_runtime_state(napi_env env, napi_callback_info) {
  const std::string text = runtime_state();
  napi_value value = nullptr;
  (void)napi_create_string_utf8(env, text.data(), text.size(), &value);
  return value;
}

void async_runtime_state(Completion done) { done.settle(runtime_state()); }

// The membership proofs of `incoming_utxos` (JSON texts of IncomingUtxo), the mutator set,
// and the details and primitive witness of spending them all with no outputs and no fee; on
// the blocking pool. Resolves with {"aoclLeafIndices": [...], "aoclLeafCount": n,
// "announcements": n, "coinbase": null, "flag": false, "salts": [[input], [output]],
// "typeScripts": n}.
void test_membership_and_witness(std::string rpc_url, std::vector<std::string> incoming_utxos,
                                 Completion done) {
  namespace stb = simple_transaction_builder;
  runtime::settle_from_blocking_pool(
      done, [url = std::move(rpc_url), texts = std::move(incoming_utxos)]() -> runtime::Outcome {
        std::vector<stb::IncomingUtxo> inputs;
        for (const std::string& text : texts) {
          auto input = lumera::parse_json(text).and_then(stb::IncomingUtxo::from_json);
          if (!input) return tl::unexpected(error::Error::generic(input.error()));
          inputs.push_back(*std::move(input));
        }
        auto tx_inputs = stb::fetch_tx_inputs(url, inputs, {});
        if (!tx_inputs) return tl::unexpected(tx_inputs.error());
        auto accumulator = stb::fetch_mutator_set(url);
        if (!accumulator) return tl::unexpected(accumulator.error());
        const stb::TransactionWitness w = stb::make_transaction_witness(
            *std::move(tx_inputs), {}, {}, *std::move(accumulator),
            veltor_cash::application::config::network::Network::main());
        nlohmann::json summary;
        summary["aoclLeafIndices"] = nlohmann::json::array();
        for (const auto& input : w.details.tx_inputs) {
          summary["aoclLeafIndices"].push_back(input.membership_proof.aocl_leaf_index);
        }
        summary["aoclLeafCount"] = w.details.mutator_set_accumulator.aocl.leaf_count;
        summary["announcements"] = w.primitive_witness.kernel.announcements.size();
        summary["coinbase"] = nullptr;
        if (w.primitive_witness.kernel.coinbase) summary["coinbase"] = "present";
        summary["flag"] = w.primitive_witness.kernel.flag;
        for (const auto* salt :
             {&w.primitive_witness.input_utxos.salt, &w.primitive_witness.output_utxos.salt}) {
          nlohmann::json words = nlohmann::json::array();
          for (const auto& e : *salt) words.push_back(std::to_string(e.value()));
          summary["salts"].push_back(std::move(words));
        }
        summary["typeScripts"] = w.primitive_witness.type_scripts_and_witnesses.size();
        return summary.dump();
      });
}

const Registrar kTestingEntries([](Registry& r) {
  r.add_function("quickVmTest", "quick_vm_test",
                 module_function<&module_functions::quick_vm_test_default>);
  r.add_function("testAsyncPanic", "test_async_panic", async_method<nullptr, &async_panic>);
  r.add_function("testSyncPanic", "test_sync_panic", sync_method<nullptr, &sync_panic>);
  r.add_function("testRuntimeState", "test_runtime_state", raw_runtime_state);
  r.add_function("testAsyncRuntimeState", "test_async_runtime_state",
                 async_method<nullptr, &async_runtime_state>);
  r.add_function("testMembershipAndWitness", "test_membership_and_witness",
                 async_method<nullptr, &test_membership_and_witness>);
});

}  // namespace
}  // namespace veltor_native::napi
