// buildTransaction: one call is one task on the runtime whose steps run strictly in order,
// each starting when the one before it has yielded its values. The first failure ends the
// task and settles the call with that error unchanged; nothing is retried. The stages live in
// this directory; this file only chains them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veltor_native/bip39/mnemonic.h"
#include "veltor_native/runtime/completion.h"
#include "veltor_native/simple_transaction_builder/proof_collection.h"

namespace veltor_native::simple_transaction_builder {

class SimpleTransactionBuilder {
 public:
  // Settles `done` with {"success":true,"transaction":"0x…"} or the first step's error.
  // REQUIRES: called inside the runtime.
  static void build_transaction(std::string rpc_url, bip39::Wiped<std::string> spending_key_hex,
                                std::vector<std::string> input_addition_records,
                                int64_t start_block, std::vector<std::string> output_addresses,
                                std::vector<std::string> output_amounts, std::string fee,
                                runtime::Completion done);

  // build_transaction with its proof jobs run by `runner`; build_transaction runs them with
  // the in-process proof job (in_process_runner of in_process_services()).
  static void build_transaction_with_runner(
      std::string rpc_url, bip39::Wiped<std::string> spending_key_hex,
      std::vector<std::string> input_addition_records, int64_t start_block,
      std::vector<std::string> output_addresses, std::vector<std::string> output_amounts,
      std::string fee, ProofJobRunner runner, runtime::Completion done);
};

}  // namespace veltor_native::simple_transaction_builder
