// The validity programs fed from the witnesses that the transaction builder derives from a
// primitive witness: each halts with the output that its witness computes on the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"

namespace veltor_cash::protocol::consensus::transaction::validity {
namespace {

using primitive_witness::PrimitiveWitness;
using proof_abstractions::oasm::boundary::run;
using state::transaction::testing::fixture_digest;
using type_scripts::NativeCurrencyAmount;
using Words = std::vector<BFieldElement>;

// The fixture's transaction with `inputs` inputs (the fixture's, then variants with a time-lock
// coin and with another lock script) and `outputs` outputs (the fixture's two, then a third).
PrimitiveWitness witness_with(size_t inputs, size_t outputs) {
  auto f = state::transaction::testing::details_fixture();
  auto& details = f.details;
  const auto first_input = details.tx_inputs.at(0);
  details.tx_inputs.clear();
  for (size_t i = 0; i < inputs; ++i) {
    auto input = first_input;
    input.membership_proof.sender_randomness = fixture_digest(1000 + 10 * i);
    if (i == 1) input.utxo.coins.push_back(state::transaction::testing::time_lock_coin(5));
    if (i == 2) input.utxo.lock_script_hash = fixture_digest(2000);
    details.tx_inputs.push_back(std::move(input));
  }
  details.tx_outputs.push_back(state::wallet::transaction_output::TxOutput::onchain_native_currency(
      NativeCurrencyAmount::coins(1), fixture_digest(700), f.payee, false));
  details.tx_outputs.erase(details.tx_outputs.begin() + outputs, details.tx_outputs.end());
  return PrimitiveWitness::from_transaction_details(details);
}

template <typename Witness>
void expect_halts_with_its_output(const Witness& w) {
  const auto result = run(w.program(), w.standard_input(), w.nondeterminism());
  ASSERT_TRUE(result.has_value()) << result.error().source;
  EXPECT_EQ(*result, w.output());
}

TEST(ValidityProgramsFromPrimitiveWitnessTest, HaltWithTheirWitnessesOutput) {
  struct Case {
    size_t inputs;
    size_t outputs;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{0, 3}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.inputs << " inputs, " << c.outputs << " outputs");
    const PrimitiveWitness pw = witness_with(c.inputs, c.outputs);
    ASSERT_EQ(pw.input_utxos.utxos.size(), c.inputs);
    ASSERT_EQ(pw.output_utxos.utxos.size(), c.outputs);
    {
      SCOPED_TRACE("CollectLockScripts");
      expect_halts_with_its_output(collect_lock_scripts::CollectLockScriptsWitness{pw.input_utxos});
    }
    {
      SCOPED_TRACE("CollectTypeScripts");
      const collect_type_scripts::CollectTypeScriptsWitness w{pw.input_utxos, pw.output_utxos};
      expect_halts_with_its_output(w);
      // One entry per type script of the primitive witness, in its order.
      Words expected;
      for (const auto& entry : pw.type_scripts_and_witnesses) {
        const Digest hash = entry.program.hash();
        expected.insert(expected.end(), hash.values.begin(), hash.values.end());
      }
      EXPECT_EQ(w.output(), expected);
    }
    {
      SCOPED_TRACE("KernelToOutputs");
      expect_halts_with_its_output(kernel_to_outputs::KernelToOutputsWitness{
          pw.output_utxos, pw.output_sender_randomnesses, pw.output_receiver_digests, pw.kernel});
    }
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::validity
