// Entry points of the module's test build only (never in the shipped module): the VM
// self-test, bodies that panic, a view of the runtime slot, for the JavaScript tests of the
// call frames; the transaction build's node steps against a stand-in node; the chain state
// that a stand-in node serves, and the check of a proven transaction.
#include <node_api.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lumera/json.h"
#include "lumera/panic.h"
#include "veltor_cash/application/config/network.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_native/module_functions/module_functions.h"
#include "veltor_native/napi/frames.h"
#include "veltor_native/napi/registry.h"
#include "veltor_native/runtime/runtime.h"
#include "veltor_native/simple_transaction_builder/details.h"
#include "veltor_native/simple_transaction_builder/membership.h"
#include "veltor_native/simple_transaction_builder/request.h"
#include "veltor_native/simple_transaction_builder/testing/chain_state.h"
#include "veltor_native/simple_transaction_builder/testing/transaction_check.h"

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

// The generation key of a spending key's hex (the form generateKeysFromSeed gives).
tl::expected<veltor_cash::state::wallet::address::generation_address::GenerationSpendingKey,
             error::Error>
generation_key(const std::string& spending_key_hex) {
  auto bytes = simple_transaction_builder::parse_hex_data(spending_key_hex);
  if (!bytes) return tl::unexpected(bytes.error());
  auto key =
      veltor_cash::state::wallet::address::addressable_key::decode_spending_key_binary(*bytes);
  if (!key || key->generation() == nullptr) {
    return tl::unexpected(error::Error::generic("not a generation spending key"));
  }
  return *key->generation();
}

// The key's receiving address on the main network.
runtime::Outcome receiving_address(std::string spending_key_hex) {
  auto key = generation_key(spending_key_hex);
  if (!key) return tl::unexpected(key.error());
  return key->to_address().to_bech32m(veltor_cash::application::config::network::Network::main());
}

// A chain state of the main network whose one UTXO, of `amount` coins, the key owns:
// {"additionRecordHex": "0x…", "mutatorSetHash": digest text, "results": {method: the node's
// "result", ...}}.
runtime::Outcome chain_state(std::string spending_key_hex, std::string amount) {
  namespace testing = simple_transaction_builder::testing;
  auto key = generation_key(spending_key_hex);
  if (!key) return tl::unexpected(key.error());
  const auto coins =
      veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount::coins_from_str(amount);
  if (!coins) return tl::unexpected(error::Error::generic(coins.error()));
  const testing::ChainState state = testing::make_chain_state(*key, *coins);
  return nlohmann::json{{"additionRecordHex", testing::addition_record_hex(state)},
                        {"mutatorSetHash", state.accumulator.hash().to_hex()},
                        {"results", testing::node_results(state, "main")}}
      .dump();
}

// Reads a transaction from its hex (as buildTransaction's result holds it) and verifies every
// proof of its collection, on the blocking pool. Resolves with {"verdicts": [{"name",
// "rejection"}], "proofOffsets": [byte offset of each proof's elements], "kernel": {"inputs",
// "outputs", "announcements": [[key type, receiver identifier as "0x" and 16 digits]], "fee",
// "coinbase", "mutatorSetHash", "flag", "mastHashMatches"}}.
void check_transaction(std::string transaction_hex, Completion done) {
  runtime::settle_from_blocking_pool(
      done, [hex = std::move(transaction_hex)]() -> runtime::Outcome {
        namespace testing = simple_transaction_builder::testing;
        auto bytes = simple_transaction_builder::parse_hex_data(hex);
        if (!bytes) return tl::unexpected(bytes.error());
        auto t = testing::read_proven_transaction(*bytes);
        if (!t) return tl::unexpected(error::Error::generic(t.error()));
        nlohmann::json verdicts = nlohmann::json::array();
        for (const auto& v : testing::verify_proof_collection(t->proofs)) {
          verdicts.push_back({{"name", v.name}, {"rejection", v.rejection}});
        }
        const auto& k = t->kernel;
        nlohmann::json announcements = nlohmann::json::array();
        for (const auto& a : k.announcements) {
          nlohmann::json head = nlohmann::json::array();
          if (!a.message.empty()) head.push_back(a.message[0].value());
          if (a.message.size() > 1) head.push_back(fmt::format("0x{:016x}", a.message[1].value()));
          announcements.push_back(head);
        }
        nlohmann::json kernel = {
            {"inputs", k.inputs.size()},
            {"outputs", k.outputs.size()},
            {"announcements", announcements},
            {"fee", k.fee.to_string()},
            {"coinbase", nullptr},
            {"mutatorSetHash", k.mutator_set_hash.to_hex()},
            {"flag", k.flag},
            {"mastHashMatches", k.mast_hash() == t->proofs.kernel_mast_hash},
        };
        if (k.coinbase) kernel["coinbase"] = k.coinbase->to_string();
        return nlohmann::json{
            {"verdicts", verdicts}, {"proofOffsets", t->proof_offsets}, {"kernel", kernel}}
            .dump();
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
  r.add_function("testReceivingAddress", "test_receiving_address",
                 sync_method<nullptr, &receiving_address>);
  r.add_function("testChainState", "test_chain_state", sync_method<nullptr, &chain_state>);
  r.add_function("testCheckTransaction", "test_check_transaction",
                 async_method<nullptr, &check_transaction>);
});

}  // namespace
}  // namespace veltor_native::napi
