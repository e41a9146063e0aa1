#include "veltor_cash/api/tx_initiation/builder/transaction_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltor_cash::api::tx_initiation::builder::transaction_builder {
namespace {

using lumera::math::BFieldElement;
using protocol::consensus::transaction::transaction_proof::ProofCollection;
using protocol::consensus::transaction::transaction_proof::VeltorProof;
using protocol::consensus::type_scripts::NativeCurrencyAmount;

TransactionKernel kernel_with_fee(int32_t coins) {
  return {.fee = NativeCurrencyAmount::coins(coins)};
}

TransactionProof single(uint64_t v) {
  return TransactionProof::single_proof(VeltorProof{{{BFieldElement(v)}}});
}

TransactionProof collection(uint64_t v) {
  ProofCollection c;
  c.lock_script_proofs.push_back(VeltorProof{{{BFieldElement(v)}}});
  return TransactionProof::proof_collection(std::move(c));
}

TEST(TransactionBuilder, Build) {
  const struct {
    const char* name;
    std::vector<TransactionKernel> kernels;  // set in order
    std::vector<TransactionProof> proofs;    // set in order, after the kernels
    std::optional<Transaction> expected;     // nullopt: MissingData
  } cases[] = {
      {"nothing", {}, {}, std::nullopt},
      {"kernel alone", {kernel_with_fee(1)}, {}, std::nullopt},
      {"proof alone", {}, {single(1)}, std::nullopt},
      {"kernel and proof",
       {kernel_with_fee(1)},
       {single(1)},
       Transaction{kernel_with_fee(1), single(1)}},
      {"second proof replaces the first",
       {kernel_with_fee(1)},
       {single(1), collection(2)},
       Transaction{kernel_with_fee(1), collection(2)}},
      {"second kernel replaces the first",
       {kernel_with_fee(1), kernel_with_fee(3)},
       {collection(4)},
       Transaction{kernel_with_fee(3), collection(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransactionBuilder builder;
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
  const tl::expected<Transaction, CreateTxError> built = TransactionBuilder()
                                                             .transaction_proof(single(5))
                                                             .transaction_kernel(kernel_with_fee(2))
                                                             .build();
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->kernel, kernel_with_fee(2));
  EXPECT_EQ(built->proof, single(5));
}

}  // namespace
}  // namespace veltor_cash::api::tx_initiation::builder::transaction_builder
