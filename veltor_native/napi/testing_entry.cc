// Entry points of the module's test build only (never in the shipped module): the VM
// self-test, bodies that panic, a view of the runtime slot, for the JavaScript tests of the
// call frames; the transaction build's node steps against a stand-in node, and the build with
// a stand-in prover; the chain state that a stand-in node serves, and the check of a proven
// transaction.
#include <node_api.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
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
#include "veltor_native/proof_job/proof_job.h"
#include "veltor_native/runtime/runtime.h"
#include "veltor_native/simple_transaction_builder/details.h"
#include "veltor_native/simple_transaction_builder/membership.h"
#include "veltor_native/simple_transaction_builder/request.h"
#include "veltor_native/simple_transaction_builder/simple_transaction_builder.h"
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

// buildTransaction with the in-process proof jobs, their prover a stand-in: each job runs its
// program on the VM and checks the output against its claim as a real one does; the stand-in
// records the mode it is asked to prove in and gives an empty proof, or, for the job numbered
// `failing_job` (from 0; -1 for none), a row-length error. Resolves with {"jobs":
// [{"caching": "no_cache" or "cache", "limit": the job's height limit or null}, ...],
// "result": the build's result}; a failed build rejects with its error.
void build_transaction_jobs(std::string rpc_url, bip39::Wiped<std::string> spending_key_hex,
                            std::vector<std::string> input_addition_records, int64_t start_block,
                            std::vector<std::string> output_addresses,
                            std::vector<std::string> output_amounts, std::string fee,
                            int64_t failing_job, Completion done) {
  struct JobLog {
    std::mutex mu;
    std::vector<std::optional<uint8_t>> limits;
    std::vector<proof_job::LdeTraceCaching> modes;
  };
  auto log = std::make_shared<JobLog>();
  const proof_job::ProofJobServices services{
      [log, failing_job](orvik_vm::proof::Claim, orvik_vm::aet::AlgebraicExecutionTrace,
                         const proof_job::Seed&, proof_job::LdeTraceCaching caching)
          -> tl::expected<orvik_vm::proof::Proof, proof_job::ProvingError> {
        const std::lock_guard lock(log->mu);
        log->modes.push_back(caching);
        if (static_cast<int64_t>(log->modes.size()) == failing_job + 1) {
          return tl::unexpected(
              proof_job::ProvingError{orvik_vm::error::RowLengthMismatch{379, 378}});
        }
        return orvik_vm::proof::Proof{};
      },
      [] { return proof_job::available_memory(); }};
  const simple_transaction_builder::ProofJobRunner in_process =
      simple_transaction_builder::in_process_runner(services);
  simple_transaction_builder::ProofJobRunner runner =
      [log, in_process](orvik_isa::program::Program program, orvik_vm::proof::Claim claim,
                        orvik_vm::vm::NonDeterminism non_determinism,
                        std::optional<uint8_t> max_log2_padded_height,
                        std::function<void(proof_job::ProofJobResult)> job_done) {
        {
          const std::lock_guard lock(log->mu);
          log->limits.push_back(max_log2_padded_height);
        }
        in_process(std::move(program), std::move(claim), std::move(non_determinism),
                   max_log2_padded_height, std::move(job_done));
      };
  simple_transaction_builder::SimpleTransactionBuilder::build_transaction_with_runner(
      std::move(rpc_url), std::move(spending_key_hex), std::move(input_addition_records),
      start_block, std::move(output_addresses), std::move(output_amounts), std::move(fee),
      std::move(runner), Completion([log, done](runtime::Outcome outcome) {
        if (!outcome) return done.settle(std::move(outcome));
        const std::lock_guard lock(log->mu);
        nlohmann::json jobs = nlohmann::json::array();
        for (std::size_t i = 0; i < log->limits.size(); ++i) {
          nlohmann::json job = {{"caching", nullptr}, {"limit", nullptr}};
          if (i < log->modes.size()) {
            job["caching"] =
                log->modes[i] == proof_job::LdeTraceCaching::kNoCache ? "no_cache" : "cache";
          }
          if (log->limits[i]) job["limit"] = *log->limits[i];
          jobs.push_back(job);
        }
        done.settle(nlohmann::json{{"jobs", jobs},
                                   {"result", nlohmann::json::parse(*outcome, nullptr, false)}}
                        .dump());
      }));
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
  r.add_function("testBuildTransactionJobs", "test_build_transaction_jobs",
                 async_method<nullptr, &build_transaction_jobs>);
});

}  // namespace
}  // namespace veltor_native::napi
