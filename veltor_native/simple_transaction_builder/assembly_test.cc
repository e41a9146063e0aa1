/*
 * Checks the result text and the byte layout of an assembled transaction. The expected bytes come
 * from serializing the same kernel and proofs directly, so the whole text can be compared. The hex
 * is then cut up to show that the kernel comes first and the proof's kind follows it.
 */
#include "veltor_native/simple_transaction_builder/assembly.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "lumera/hex.h"
#include "veltor_cash/protocol/consensus/transaction/transaction.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using veltor_cash::protocol::consensus::transaction::Transaction;
using veltor_cash::protocol::consensus::transaction::transaction_proof::TransactionProof;
using veltor_cash::protocol::consensus::transaction::validity::veltor_proof::VeltorProof;

TEST(AssemblyTest, ResultTextIsCompactWithLowerCaseDigits) {
  // The bytes 01 and 0E show that a leading zero digit is kept.
  const std::vector<uint8_t> bytes = {0xAB, 0x01, 0xF0, 0x0E};
  EXPECT_EQ(transaction_result_text(bytes), R"({"success":true,"transaction":"0xab01f00e"})");
  EXPECT_EQ(transaction_result_text({}), R"({"success":true,"transaction":"0x"})");
}

TEST(AssemblyTest, TransactionIsTheKernelThenTheProofCollection) {
  TransactionKernel kernel;
  kernel.fee.units = 1;
  kernel.timestamp.millis = BFieldElement(0xFEDCBA98);
  (void)kernel.mast_hash();  // a filled leaf cache travels with the copy, changing no byte
  ProofCollection proofs;
  proofs.removal_records_integrity_proof = VeltorProof{{{BFieldElement(0xABCDEF)}}};
  // Taken after the fee and timestamp are set, so that the hash and the path below belong to the
  // kernel being assembled.
  proofs.kernel_mast_hash = kernel.mast_hash();
  proofs.flag_bit_mast_path = kernel.mast_path(7);

  const auto text = assemble_transaction(kernel, proofs);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  const std::vector<uint8_t> expected =
      veltor_cash::protocol::consensus::transaction::serialize_transaction_binary(
          Transaction{kernel, TransactionProof::proof_collection(proofs)});
  EXPECT_EQ(*text, R"({"success":true,"transaction":"0x)" + lumera::hex_encode(expected) + R"("})");

  // Skips the two characters of "0x" and takes two digits per byte, which leaves out the closing
  // quote and brace.
  const std::string hex = text->substr(text->find("0x") + 2, 2 * expected.size());
  const std::string kernel_hex =
      lumera::hex_encode(veltor_cash::protocol::consensus::transaction::transaction_kernel::
                             serialize_transaction_kernel_binary(kernel));
  // The kernel takes 90 bytes here, so the proof starts at digit 180.
  ASSERT_EQ(kernel_hex.size(), 2 * 90u);
  EXPECT_EQ(hex.substr(0, kernel_hex.size()), kernel_hex);
  // The proof kind, 2, as four bytes with the lowest first.
  EXPECT_EQ(hex.substr(kernel_hex.size(), 8), "02000000");
  for (const char c : hex) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << hex;
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
