#include "veltor_native/simple_transaction_builder/simple_transaction_builder.h"

#include <memory>
#include <optional>
#include <utility>

#include "veltor_native/simple_transaction_builder/inputs.h"
#include "veltor_native/simple_transaction_builder/request.h"

namespace veltor_native::simple_transaction_builder {
namespace {

// Everything one call holds from step to step; released when the last step ends.
struct Task {
  Task(std::string url, Request req, int64_t block, runtime::Completion completion)
      : rpc_url(std::move(url)),
        request(std::move(req)),
        start_block(block),
        done(std::move(completion)) {}

  std::string rpc_url;
  Request request;
  int64_t start_block = 0;
  runtime::Completion done;

  std::optional<NodeState> node;              // step 1
  std::optional<DecodedRequest> decoded;      // step 2
  std::optional<SpendingData> spending_data;  // step 3
};

void fail(const Task& task, Error error) { task.done.settle(tl::unexpected(std::move(error))); }

// Steps 2 and 3: the request decoded for the node's network, then the key's spending data.
void decode_and_derive(const std::shared_ptr<Task>& task) {
  auto decoded = decode_request(task->request, task->node->network);
  if (!decoded) return fail(*task, std::move(decoded.error()));
  task->decoded = std::move(*decoded);
  // decode_request refuses every key that is not a generation key.
  const auto* key = task->decoded->spending_key.generation();
  auto spending_data = derive_spending_data(*key);
  if (!spending_data) return fail(*task, std::move(spending_data.error()));
  task->spending_data = std::move(*spending_data);
  // The wallet's UTXOs, input matching, membership proofs, the mutator set and the
  // transaction details are not part of this build yet.
  fail(*task, Error::generic("Transaction building is not available in this build"));
}

}  // namespace

void SimpleTransactionBuilder::build_transaction(std::string rpc_url, std::string spending_key_hex,
                                                 std::vector<std::string> input_addition_records,
                                                 int64_t start_block,
                                                 std::vector<std::string> output_addresses,
                                                 std::vector<std::string> output_amounts,
                                                 std::string fee, runtime::Completion done) {
  auto task = std::make_shared<Task>(
      std::move(rpc_url),
      Request{.spending_key_hex = bip39::Wiped<std::string>(std::move(spending_key_hex)),
              .input_addition_records = std::move(input_addition_records),
              .output_addresses = std::move(output_addresses),
              .output_amounts = std::move(output_amounts),
              .fee = std::move(fee)},
      start_block, std::move(done));
  // Step 1: the node's state and its network.
  fetch_node_state(task->rpc_url, [task](StageResult<NodeState> node) {
    task->done.guard([&] {
      if (!node) return fail(*task, std::move(node.error()));
      task->node = std::move(*node);
      decode_and_derive(task);
    });
  });
}

}  // namespace veltor_native::simple_transaction_builder
