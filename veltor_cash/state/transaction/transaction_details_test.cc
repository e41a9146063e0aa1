/*
 * Checks transaction_kernel() field by field against a shared fixture, recomputing the expected
 * records from the fixture's own parts. The first test pins the plain result for one input and two
 * outputs. The others change a copy of those details, or start from default ones, to pin the
 * announcement order, off-chain outputs, empty lists and repeated inputs.
 */
#include "veltor_cash/state/transaction/transaction_details.h"

#include <gtest/gtest.h>

#include "lumera/tip5/tip5.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"
#include "veltor_cash/state/wallet/address/encrypted_utxo_notification.h"

namespace veltor_cash::state::transaction::transaction_details {
namespace {

using lumera::math::BFieldElement;
using protocol::consensus::transaction::Announcement;
using testing::details_fixture;
using testing::DetailsFixture;
using testing::fixture_digest;
using wallet::address::encrypted_utxo_notification::GENERATION_KEY_TYPE;
using wallet::address::encrypted_utxo_notification::SYMMETRIC_KEY_TYPE;

// Built once, on the first call, and shared by reference. It is const, so a test that needs other
// details copies them first.
const DetailsFixture& fixture() {
  static const DetailsFixture f = details_fixture();
  return f;
}

TEST(TransactionDetails, KernelOfTheFixture) {
  const DetailsFixture& f = fixture();
  const TransactionKernel kernel = f.details.transaction_kernel();

  // ASSERT ends the test on a wrong size, so the indexing below stays within the vector.
  ASSERT_EQ(kernel.inputs.size(), 1u);
  const auto& input = f.details.tx_inputs[0];
  EXPECT_EQ(kernel.inputs[0], input.membership_proof.removal_record(input.utxo));
  // The membership proof opens the input's commitment in the accumulator's AOCL.
  const auto& aocl = f.details.mutator_set_accumulator.aocl;
  // One peak equal to a single pair hash means a tree of two leaves: the input's commitment is the
  // right leaf and the path's first digest is its left sibling.
  ASSERT_EQ(aocl.peaks.size(), 1u);
  EXPECT_EQ(lumera::tip5::Tip5::hash_pair(
                input.membership_proof.aocl_membership_proof.authentication_path[0],
                f.input.addition_record().canonical_commitment),
            aocl.peaks[0]);

  ASSERT_EQ(kernel.outputs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& output = f.details.tx_outputs[i];
    EXPECT_EQ(kernel.outputs[i],
              util_types::mutator_set::commit(output.utxo.hash(), output.sender_randomness,
                                              output.receiver_digest));
  }

  // One notification per on-chain output, in output order: the symmetric-key payee, then the
  // change to the generation address; each names its receiver.
  ASSERT_EQ(kernel.announcements.size(), 2u);
  // Word 0 of a message is the key type and word 1 the receiver identifier, so notifications in
  // swapped order fail here even though both are present.
  EXPECT_EQ(kernel.announcements[0].message[0], SYMMETRIC_KEY_TYPE);
  EXPECT_EQ(kernel.announcements[0].message[1], f.payee.receiver_identifier());
  EXPECT_EQ(kernel.announcements[1].message[0], GENERATION_KEY_TYPE);
  EXPECT_EQ(kernel.announcements[1].message[1], f.wallet_key.receiver_identifier);

  EXPECT_EQ(kernel.fee, f.details.fee);
  EXPECT_EQ(kernel.coinbase, std::nullopt);
  EXPECT_EQ(kernel.timestamp, f.details.timestamp);
  EXPECT_EQ(kernel.mutator_set_hash, f.details.mutator_set_accumulator.hash());
  EXPECT_FALSE(kernel.flag);
  EXPECT_FALSE(kernel.leaf_cache.filled());

  // Deterministic, announcements included.
  const TransactionKernel again = f.details.transaction_kernel();
  // Equality covers the ciphertexts too, so an encryption that drew fresh randomness on each call
  // would fail here.
  EXPECT_EQ(again, kernel);
  EXPECT_EQ(again.mast_hash(), kernel.mast_hash());
}

TEST(TransactionDetails, AnnouncementsOfTheCallerComeFirstAndOffChainOutputsHaveNone) {
  TransactionDetails details = fixture().details;
  const TransactionKernel plain = details.transaction_kernel();
  const Announcement a{{BFieldElement(1), BFieldElement(2)}};
  const Announcement b{{}};
  details.announcements = {a, b};
  // Only output 0 goes off-chain. Its notification drops out, so the change output's moves from
  // index 1 in plain to index 2 here, behind a and b.
  details.tx_outputs[0].notification_medium = wallet::transaction_output::OffChainNotification{};
  const TransactionKernel kernel = details.transaction_kernel();
  // The caller's two, then the change output's notification; the off-chain output still has
  // its addition record.
  EXPECT_EQ(kernel.announcements, (std::vector<Announcement>{a, b, plain.announcements[1]}));
  EXPECT_EQ(kernel.outputs, plain.outputs);
}

TEST(TransactionDetails, EmptyDetails) {
  TransactionDetails details;
  details.mutator_set_accumulator = fixture().details.mutator_set_accumulator;
  details.fee = protocol::consensus::type_scripts::NativeCurrencyAmount::coins(3);
  // A present coinbase holding a default amount, not nullopt: the comparison below fails if the
  // kernel turns it into an absent one.
  details.coinbase = protocol::consensus::type_scripts::NativeCurrencyAmount{};
  const TransactionKernel kernel = details.transaction_kernel();
  EXPECT_TRUE(kernel.inputs.empty());
  EXPECT_TRUE(kernel.outputs.empty());
  EXPECT_TRUE(kernel.announcements.empty());
  EXPECT_EQ(kernel.fee, details.fee);
  EXPECT_EQ(kernel.coinbase, details.coinbase);
  EXPECT_EQ(kernel.mutator_set_hash, details.mutator_set_accumulator.hash());
}

TEST(TransactionDetails, TwoInputsOfOneUtxoGiveTwoEqualRemovalRecords) {
  TransactionDetails details = fixture().details;
  // The kernel maps inputs one by one and neither merges nor refuses duplicates, so a repeated
  // input shows up as a repeated record.
  details.tx_inputs.push_back(details.tx_inputs[0]);
  const TransactionKernel kernel = details.transaction_kernel();
  ASSERT_EQ(kernel.inputs.size(), 2u);
  EXPECT_EQ(kernel.inputs[0], kernel.inputs[1]);
}

}  // namespace
}  // namespace veltor_cash::state::transaction::transaction_details
