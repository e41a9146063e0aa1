/*
 * Feeds the builder different mixes of kernel, details and proof and compares the outcome with a
 * transaction put together by hand or with the missing-data text. The helpers make small, distinct
 * kernels and proofs, so a stale or mixed-up part shows as an inequality. A table covers which
 * part wins and which mixes are too little; the other tests cover setter order, a panic out of the
 * witness and a proof that is itself a witness.
 */
#include "veltor_cash/api/tx_initiation/builder/transaction_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {
namespace {

using lumera::math::BFieldElement;
using protocol::consensus::transaction::transaction_proof::ProofCollection;
using protocol::consensus::transaction::transaction_proof::VeltorProof;
using protocol::consensus::type_scripts::NativeCurrencyAmount;

// Kernels differ in the fee alone; the other fields keep their initial values, so equal arguments
// give equal kernels.
TransactionKernel kernel_with_fee(int32_t coins) {
  return {.fee = NativeCurrencyAmount::coins(coins)};
}

TransactionProof single(uint64_t v) {
  return TransactionProof::single_proof(VeltorProof{{{BFieldElement(v)}}});
}

// The other kind of proof, so a case that replaces single with collection changes the kind as well
// as the number.
TransactionProof collection(uint64_t v) {
  ProofCollection c;
  c.lock_script_proofs.push_back(VeltorProof{{{BFieldElement(v)}}});
  return TransactionProof::proof_collection(std::move(c));
}

// Built on first use and kept until the program ends, which satisfies the pointer that the builder
// borrows.
const TransactionDetails& details() {
  static const TransactionDetails d = state::transaction::testing::details_fixture().details;
  return d;
}

TEST(TransactionBuilder, Build) {
  // Taken straight from the details, so the table also checks that the witness made in build()
  // carries this same kernel.
  const TransactionKernel details_kernel = details().transaction_kernel();
  const struct {
    const char* name;
    bool with_details;                       // set first
    std::vector<TransactionKernel> kernels;  // set in order
    std::vector<TransactionProof> proofs;    // set in order, after the kernels
    std::optional<Transaction> expected;     // nullopt: MissingData
  } cases[] = {
      {"nothing", false, {}, {}, std::nullopt},
      {"kernel alone", false, {kernel_with_fee(1)}, {}, std::nullopt},
      {"proof alone", false, {}, {single(1)}, std::nullopt},
      {"details alone", true, {}, {}, std::nullopt},
      {"kernel and proof",
       false,
       {kernel_with_fee(1)},
       {single(1)},
       Transaction{kernel_with_fee(1), single(1)}},
      {"details and proof give the kernel of the details",
       true,
       {},
       {collection(3)},
       Transaction{details_kernel, collection(3)}},
      {"a kernel is taken before the details",
       true,
       {kernel_with_fee(2)},
       {single(1)},
       Transaction{kernel_with_fee(2), single(1)}},
      {"second proof replaces the first",
       false,
       {kernel_with_fee(1)},
       {single(1), collection(2)},
       Transaction{kernel_with_fee(1), collection(2)}},
      {"second kernel replaces the first",
       false,
       {kernel_with_fee(1), kernel_with_fee(3)},
       {collection(4)},
       Transaction{kernel_with_fee(3), collection(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransactionBuilder builder;
    // Setters return the builder by value, so the result has to be assigned back or the parts set
    // so far are lost with it.
    if (c.with_details) builder = std::move(builder).transaction_details(details());
    for (const TransactionKernel& k : c.kernels) builder = std::move(builder).transaction_kernel(k);
    for (const TransactionProof& p : c.proofs) builder = std::move(builder).transaction_proof(p);
    const tl::expected<Transaction, CreateTxError> built = std::move(builder).build();
    if (c.expected) {
      ASSERT_TRUE(built.has_value()) << built.error().to_string();
      EXPECT_EQ(*built, *c.expected);
    } else {
      ASSERT_FALSE(built.has_value());
      EXPECT_EQ(built.error().to_string(), "missing required data to build transaction");
    }
  }
}

TEST(TransactionBuilder, ChainedSetters) {
  // Sets the proof before the kernel, the reverse of the table's order.
  const tl::expected<Transaction, CreateTxError> built = TransactionBuilder()
                                                             .transaction_proof(single(5))
                                                             .transaction_kernel(kernel_with_fee(2))
                                                             .build();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->kernel, kernel_with_fee(2));
  EXPECT_EQ(built->proof, single(5));
}

TEST(TransactionBuilder, DetailsWithAnUnknownTypeScriptStopTheBuild) {
  TransactionDetails bad = details();
  bad.tx_outputs[0].utxo.coins.push_back({state::transaction::testing::fixture_digest(5), {}});
  // A proof is set, so the only thing left to stop the build is the coin; it surfaces as an
  // exception and not as a CreateTxError.
  EXPECT_THROW(
      (void)TransactionBuilder().transaction_details(bad).transaction_proof(single(1)).build(),
      lumera::Panic);
}

TEST(TransactionBuilder, WitnessProofOfTheDetails) {
  using protocol::consensus::transaction::primitive_witness::PrimitiveWitness;
  PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(details());
  const tl::expected<Transaction, CreateTxError> built =
      TransactionBuilder()
          .transaction_details(details())
          .transaction_proof(TransactionProof::witness(witness))
          .build();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->kernel, witness.kernel);
  EXPECT_EQ(built->proof.kind(), TransactionProof::Kind::kWitness);
  // std::get throws for another alternative, so this line also needs the kind checked just above
  // to be right.
  EXPECT_EQ(std::get<PrimitiveWitness>(built->proof.value), witness);
}

}  // namespace
}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
