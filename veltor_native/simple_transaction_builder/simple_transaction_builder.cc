#include "veltor_native/simple_transaction_builder/simple_transaction_builder.h"

#include <memory>
#include <optional>
#include <utility>

#include "veltor_native/proof_job/proof_job.h"
#include "veltor_native/runtime/runtime.h"
#include "veltor_native/simple_transaction_builder/assembly.h"
#include "veltor_native/simple_transaction_builder/details.h"
#include "veltor_native/simple_transaction_builder/inputs.h"
#include "veltor_native/simple_transaction_builder/membership.h"
#include "veltor_native/simple_transaction_builder/proof_collection.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {
namespace {

// Everything one call holds from step to step; released when the last step ends.
struct Task {
  Task(std::string url, Request req, int64_t block, ProofJobRunner job_runner,
       runtime::Completion completion)
      : rpc_url(std::move(url)),
        request(std::move(req)),
        start_block(block),
        runner(std::move(job_runner)),
        done(std::move(completion)) {}

  std::string rpc_url;
  Request request;
  int64_t start_block = 0;
  ProofJobRunner runner;
  runtime::Completion done;

  std::optional<NodeState> node;              // step 1
  std::optional<DecodedRequest> decoded;      // step 2
  std::optional<SpendingData> spending_data;  // step 3
  std::optional<SelectedInputs> inputs;       // step 5
  std::optional<OutputsWithChange> outputs;   // step 6
  // Step 9; the proof collection of step 10 reads it until the collection ends.
  std::optional<TransactionWitness> witness;
};

void fail(const Task& task, Error error) { task.done.settle(tl::unexpected(std::move(error))); }

// Steps 11 and 12: the transaction and its result text.
void assemble(const std::shared_ptr<Task>& task, StageResult<ProofCollection> proofs) {
  if (!proofs) return fail(*task, std::move(proofs.error()));
  auto result = assemble_transaction(task->witness->primitive_witness.kernel, std::move(*proofs));
  if (!result) return fail(*task, std::move(result.error()));
  task->done.settle(std::move(*result));
}

// Steps 7 to 10, on the blocking pool: the inputs' membership proofs and the outputs, the
// mutator set, the details and witness, then the start of the proof collection.
void prove(const std::shared_ptr<Task>& task) {
  auto tx_inputs = fetch_tx_inputs(task->rpc_url, task->inputs->utxos,
                                   task->spending_data->lock_script_and_witness);
  if (!tx_inputs) return fail(*task, std::move(tx_inputs.error()));
  const auto& key = *task->decoded->spending_key->generation();
  auto tx_outputs = build_tx_outputs(task->outputs->outputs, key, task->outputs->change);
  auto mutator_set = fetch_mutator_set(task->rpc_url);
  if (!mutator_set) return fail(*task, std::move(mutator_set.error()));
  task->witness =
      make_transaction_witness(std::move(*tx_inputs), std::move(tx_outputs), task->decoded->fee,
                               std::move(*mutator_set), task->node->network);
  const auto& witness = *task->witness;
  produce_proof_collection_in_process(
      sources_of(witness.primitive_witness), witness.max_log2_padded_height, task->runner,
      [task](StageResult<ProofCollection> proofs) {
        task->done.guard([&] { assemble(task, std::move(proofs)); });
      });
}

// Steps 5 and 6: the requested inputs among the wallet's UTXOs, then the funds check and the
// change; steps 7 and 8 wait for the node, so the rest goes to the blocking pool.
void select_and_prove(const std::shared_ptr<Task>& task, std::vector<IncomingUtxo> wallet) {
  auto inputs = select_inputs(task->decoded->inputs, wallet);
  if (!inputs) return fail(*task, std::move(inputs.error()));
  task->inputs = std::move(*inputs);
  const auto& key = *task->decoded->spending_key->generation();
  auto outputs =
      add_change(key, std::move(task->decoded->outputs), task->decoded->fee, task->inputs->total);
  if (!outputs) return fail(*task, std::move(outputs.error()));
  task->outputs = std::move(*outputs);
  runtime::Runtime* runtime = runtime::Runtime::current();
  LUMERA_CHECK(runtime != nullptr, "no asynchronous runtime");
  runtime->spawn_blocking([task] { task->done.guard([&] { prove(task); }); });
}

// Steps 2 to 4: the request decoded for the node's network, the key's spending data, then the
// wallet's UTXOs.
void decode_and_fetch_utxos(const std::shared_ptr<Task>& task) {
  auto decoded = decode_request(task->request, task->node->network);
  if (!decoded) return fail(*task, std::move(decoded.error()));
  task->decoded = std::move(*decoded);
  // decode_request refuses every key that is not a generation key.
  const auto* key = task->decoded->spending_key->generation();
  auto spending_data = derive_spending_data(*key);
  if (!spending_data) return fail(*task, std::move(spending_data.error()));
  task->spending_data = std::move(*spending_data);
  fetch_wallet_utxos(task->rpc_url, task->spending_data->view_key_hex, task->start_block,
                     [task](StageResult<std::vector<IncomingUtxo>> wallet) {
                       task->done.guard([&] {
                         if (!wallet) return fail(*task, std::move(wallet.error()));
                         select_and_prove(task, std::move(*wallet));
                       });
                     });
}

}  // namespace

void SimpleTransactionBuilder::build_transaction(std::string rpc_url,
                                                 bip39::Wiped<std::string> spending_key_hex,
                                                 std::vector<std::string> input_addition_records,
                                                 int64_t start_block,
                                                 std::vector<std::string> output_addresses,
                                                 std::vector<std::string> output_amounts,
                                                 std::string fee, runtime::Completion done) {
  build_transaction_with_runner(
      std::move(rpc_url), std::move(spending_key_hex), std::move(input_addition_records),
      start_block, std::move(output_addresses), std::move(output_amounts), std::move(fee),
      in_process_runner(proof_job::in_process_services()), std::move(done));
}

void SimpleTransactionBuilder::build_transaction_with_runner(
    std::string rpc_url, bip39::Wiped<std::string> spending_key_hex,
    std::vector<std::string> input_addition_records, int64_t start_block,
    std::vector<std::string> output_addresses, std::vector<std::string> output_amounts,
    std::string fee, ProofJobRunner runner, runtime::Completion done) {
  auto task =
      std::make_shared<Task>(std::move(rpc_url),
                             Request{.spending_key_hex = std::move(spending_key_hex),
                                     .input_addition_records = std::move(input_addition_records),
                                     .output_addresses = std::move(output_addresses),
                                     .output_amounts = std::move(output_amounts),
                                     .fee = std::move(fee)},
                             start_block, std::move(runner), std::move(done));
  // Step 1: the node's state and its network.
  fetch_node_state(task->rpc_url, [task](StageResult<NodeState> node) {
    task->done.guard([&] {
      if (!node) return fail(*task, std::move(node.error()));
      task->node = std::move(*node);
      decode_and_fetch_utxos(task);
    });
  });
}

}  // namespace veltor_native::simple_transaction_builder
