/*
 * Builds transaction witnesses from one fixture and checks what the build adds by itself: the
 * clock reading, the empty announcement list, the absent coinbase and the salts of the primitive
 * witness. Both tests go through one helper, which gives the fixture's outputs new sender
 * randomness from a seeded generator, so those draws repeat from run to run while the timestamp
 * does not.
 */
#include "veltor_native/simple_transaction_builder/details.h"

#include <gtest/gtest.h>

#include <random>

#include "veltor_cash/protocol/proof_abstractions/timestamp.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using veltor_cash::protocol::proof_abstractions::timestamp::Timestamp;
using veltor_cash::state::transaction::testing::details_fixture;
using veltor_cash::util_types::mutator_set::testing::random_digest;

// The fixture's inputs and outputs with fresh sender randomness for each output, as every
// transaction build draws it.
TransactionWitness witness_of_a_build(std::mt19937_64& rng) {
  const auto f = details_fixture();
  auto outputs = f.details.tx_outputs;
  for (auto& output : outputs) output.sender_randomness = random_digest(rng);
  return make_transaction_witness(f.details.tx_inputs, outputs, f.details.fee,
                                  f.details.mutator_set_accumulator, f.details.network);
}

TEST(TransactionWitness, DetailsOfABuild) {
  std::mt19937_64 rng(105);
  const auto f = details_fixture();
  // The two readings bracket the build, so its timestamp can be checked without a fixed clock. The
  // bounds below are inclusive because all three readings may fall in the same millisecond.
  const Timestamp before = Timestamp::now();
  const TransactionWitness w = witness_of_a_build(rng);
  const Timestamp after = Timestamp::now();

  EXPECT_TRUE(w.details.announcements.empty());
  EXPECT_EQ(w.details.coinbase, std::nullopt);
  // Inputs, fee and accumulator must come through unchanged. The outputs are left out of the
  // comparison because the helper has replaced their sender randomness.
  EXPECT_EQ(w.details.tx_inputs, f.details.tx_inputs);
  EXPECT_EQ(w.details.fee, f.details.fee);
  EXPECT_EQ(w.details.mutator_set_accumulator, f.details.mutator_set_accumulator);
  EXPECT_LE(before.millis.value(), w.details.timestamp.millis.value());
  EXPECT_LE(w.details.timestamp.millis.value(), after.millis.value());
  EXPECT_EQ(w.max_log2_padded_height, 23u);

  const auto& kernel = w.primitive_witness.kernel;
  EXPECT_EQ(kernel, w.details.transaction_kernel());
  EXPECT_FALSE(kernel.flag);
  EXPECT_EQ(kernel.coinbase, std::nullopt);
  EXPECT_EQ(kernel.timestamp, w.details.timestamp);
  // Only the two outputs announce anything.
  EXPECT_EQ(kernel.announcements.size(), 2u);
}

TEST(TransactionWitness, TwoBuildsHaveDifferentSalts) {
  std::mt19937_64 rng(1051);
  const TransactionWitness a = witness_of_a_build(rng);
  // The second build continues the same generator, so its outputs differ from the first one's,
  // while the inputs, fee and accumulator are equal.
  const TransactionWitness b = witness_of_a_build(rng);
  EXPECT_NE(a.primitive_witness.input_utxos.salt, b.primitive_witness.input_utxos.salt);
  EXPECT_NE(a.primitive_witness.output_utxos.salt, b.primitive_witness.output_utxos.salt);
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
