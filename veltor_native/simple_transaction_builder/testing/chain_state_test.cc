// The stand-in node's chain state: its replies read back, through the node calls' shaping and
// the build's readers, as the records it was made of; and a build that spends its UTXO gives
// every program of the transaction a witness on which it halts with its claimed output.
#include "veltor_native/simple_transaction_builder/testing/chain_state.h"

#include <gtest/gtest.h>

#include <string>

#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_native/rpc/node_calls.h"
#include "veltor_native/simple_transaction_builder/details.h"
#include "veltor_native/simple_transaction_builder/inputs.h"
#include "veltor_native/simple_transaction_builder/membership.h"
#include "veltor_native/simple_transaction_builder/proof_collection.h"

namespace veltor_native::simple_transaction_builder::testing {
namespace {

namespace validity = veltor_cash::protocol::consensus::transaction::validity;
namespace boundary = veltor_cash::protocol::proof_abstractions::oasm::boundary;
using rpc::NodeCall;
using veltor_cash::application::config::network::Network;
using veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount;
using veltor_cash::state::wallet::address::testing_keys::generation_key;

// The result text that the node call `call` settles with when the node answers `result`.
std::string shaped(NodeCall call, const nlohmann::json& result) {
  // shape_reply takes the text of a whole reply body, so the bare result is first wrapped in a
  // JSON-RPC 2.0 envelope.
  const nlohmann::json body = {{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}};
  auto text = rpc::shape_reply(call, body.dump());
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void. After a failure the caller goes on with an empty text.
  EXPECT_TRUE(text.has_value()) << text.error().message;
  return text.value_or("");
}

// Takes the four replies through the same two stages, shaping and then reading, and compares what
// comes out with the state that went in. The checks on has_value are fatal because the lines after
// them dereference the value.
TEST(ChainStateTest, RepliesReadBackAsTheChainState) {
  const ChainState state = make_chain_state(generation_key(1), NativeCurrencyAmount::coins(10));
  const nlohmann::json results = node_results(state, "main");

  auto node = read_node_state(shaped(NodeCall::kGetState, results["node_getState"]));
  ASSERT_TRUE(node.has_value()) << node.error().message;
  EXPECT_EQ(node->network, Network::main());

  auto wallet = read_wallet_utxos(
      shaped(NodeCall::kGetUtxosFromViewKey, results["wallet_getUtxosFromViewKey"]));
  ASSERT_TRUE(wallet.has_value()) << wallet.error().message;
  // Fatal as well, since this wallet is what input selection searches at the end of the test.
  ASSERT_EQ(*wallet, std::vector{state.utxo});

  auto proof = read_membership_proof_result(
      shaped(NodeCall::kGenerateUtxoWithProof, results["archival_generateUtxoWithProof"]));
  ASSERT_TRUE(proof.has_value()) << proof.error();
  EXPECT_EQ(*proof, state.membership_proof);

  auto accumulator = read_mutator_set_result(
      shaped(NodeCall::kGetArchivalMutatorSet, results["archival_getArchivalMutatorSet"]));
  ASSERT_TRUE(accumulator.has_value()) << accumulator.error();
  EXPECT_EQ(*accumulator, state.accumulator);

  // The request names the input by this text, and input selection finds it.
  auto requested = parse_addition_records({addition_record_hex(state)});
  ASSERT_TRUE(requested.has_value()) << requested.error().message;
  auto selected = select_inputs(*requested, *wallet);
  ASSERT_TRUE(selected.has_value()) << selected.error().message;
  // The one selected UTXO makes up the whole total, so it equals the 10 coins the state was made
  // with.
  EXPECT_EQ(selected->total, NativeCurrencyAmount::coins(10));
}

// Works for any witness type with program, standard_input, nondeterminism and output. The fatal
// assertion leaves only this helper, so the calling test still runs the programs after it.
template <typename Witness>
void expect_halts_with_its_output(const Witness& w) {
  const auto result = boundary::run(w.program(), w.standard_input(), w.nondeterminism());
  ASSERT_TRUE(result.has_value()) << result.error().source;
  EXPECT_EQ(*result, w.output());
}

// Goes through the builder's own steps without a node or a prover: change, outputs, witness, then
// the programs. Running a program on its witness shows that it halts, which is much cheaper than
// proving it.
TEST(ChainStateTest, SpendingItsUtxoGivesEveryProgramAnHonestWitness) {
  const auto owner = generation_key(1);
  const ChainState state = make_chain_state(owner, NativeCurrencyAmount::coins(10));
  const veltor_cash::state::wallet::address::addressable_key::SpendingKey key(owner);
  // The arguments are the key that receives the change, the requested outputs, the fee and the
  // input total. With 10 coins in, 3 sent and 1 paid as fee, the change is 10 - 3 - 1 = 6.
  auto outputs =
      add_change(owner, {{generation_key(2).to_address(), NativeCurrencyAmount::coins(3)}},
                 NativeCurrencyAmount::coins(1), NativeCurrencyAmount::coins(10));
  ASSERT_TRUE(outputs.has_value()) << outputs.error().message;
  ASSERT_EQ(outputs->change, NativeCurrencyAmount::coins(6));
  // The input joins the UTXO, the lock script with its witness and the membership proof. The proof
  // holds only against the accumulator passed here, so both must come from the same state; the fee
  // must be the one the change was computed with.
  const TransactionWitness w = make_transaction_witness(
      {{state.utxo.utxo, key.lock_script_and_witness(), state.membership_proof}},
      build_tx_outputs(outputs->outputs, owner, outputs->change), NativeCurrencyAmount::coins(1),
      state.accumulator, Network::main());
  const auto& pw = w.primitive_witness;
  // The kernel has to name the very mutator set the membership proof was made for. Checked first,
  // so that a mismatch shows up here and not as a failed program run below.
  ASSERT_EQ(pw.kernel.mutator_set_hash, state.accumulator.hash());
  {
    // The trace names the program in a failure message, and the braces end it before the next
    // program starts.
    SCOPED_TRACE("RemovalRecordsIntegrity");
    expect_halts_with_its_output(
        validity::removal_records_integrity::RemovalRecordsIntegrityWitness::from(pw));
  }
  {
    SCOPED_TRACE("CollectLockScripts");
    expect_halts_with_its_output(
        validity::collect_lock_scripts::CollectLockScriptsWitness{pw.input_utxos});
  }
  {
    SCOPED_TRACE("KernelToOutputs");
    expect_halts_with_its_output(validity::kernel_to_outputs::KernelToOutputsWitness{
        pw.output_utxos, pw.output_sender_randomnesses, pw.output_receiver_digests, pw.kernel});
  }
  {
    SCOPED_TRACE("CollectTypeScripts");
    expect_halts_with_its_output(
        validity::collect_type_scripts::CollectTypeScriptsWitness{pw.input_utxos, pw.output_utxos});
  }
  // The same call the builder makes before proof collection, so the scripts run here with the
  // programs and non-determinism that it would hand to the prover.
  const auto sources = sources_of(pw);
  const auto kernel_hash = pw.kernel.mast_hash();
  for (const ScriptRun& run : sources.lock_scripts) {
    SCOPED_TRACE("lock script");
    // A lock script reads just the kernel's hash, which ties the spending to this one transaction.
    // It claims no output, so success is halting with an empty result.
    const auto result = boundary::run(run.program, boundary::digest_to_standard_input(kernel_hash),
                                      run.non_determinism);
    ASSERT_TRUE(result.has_value()) << result.error().source;
    EXPECT_TRUE(result->empty());
  }
  // Type scripts are gathered once per distinct script, not once per coin: the input and the
  // outputs all hold native currency, so one run covers them.
  ASSERT_EQ(sources.type_scripts.size(), 1u);
  for (const ScriptRun& run : sources.type_scripts) {
    SCOPED_TRACE("type script");
    // Unlike a lock script, a type script reads three digests, in this order: the kernel's, the
    // input UTXOs' and the output UTXOs'. They are hashed from the same primitive witness that the
    // sources were taken from.
    const auto result =
        boundary::run(run.program,
                      boundary::type_script_standard_input(kernel_hash, pw.input_utxos.hash(),
                                                           pw.output_utxos.hash()),
                      run.non_determinism);
    ASSERT_TRUE(result.has_value()) << result.error().source;
    EXPECT_TRUE(result->empty());
  }
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder::testing
