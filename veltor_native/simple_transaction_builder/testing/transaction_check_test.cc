// The proven-transaction reader against the writer, and the collection's verdicts on proofs
// that prove nothing. Real proofs are checked by the module's end-to-end test.
#include "veltor_native/simple_transaction_builder/testing/transaction_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "veltor_cash/protocol/consensus/transaction/primitive_witness.h"
#include "veltor_cash/protocol/consensus/transaction/transaction.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"

namespace veltor_native::simple_transaction_builder::testing {
namespace {

namespace transaction = veltor_cash::protocol::consensus::transaction;
using lumera::math::BFieldElement;
using transaction::transaction_proof::TransactionProof;
using transaction::validity::veltor_proof::VeltorProof;
using veltor_cash::state::transaction::testing::fixture_digest;

// Elements count up from `first`: fake_proof(10, 3) holds 10, 11 and 12. A length of 0 gives a
// proof without elements.
VeltorProof fake_proof(uint64_t first, size_t length) {
  VeltorProof p;
  for (size_t i = 0; i < length; ++i) p.proof.elements.push_back(BFieldElement(first + i));
  return p;
}

// The fixture's kernel (one input, two outputs with their announcements) and a collection whose
// every field differs from the others.
transaction::Transaction fixture_transaction() {
  auto f = veltor_cash::state::transaction::testing::details_fixture();
  const auto witness =
      transaction::primitive_witness::PrimitiveWitness::from_transaction_details(f.details);
  // The first elements 10, 20, 30 and so on tell the proofs apart, so two fields read in the wrong
  // order would not compare equal. The CollectTypeScripts proof has length 0, which covers an
  // empty proof between filled ones. The kernel hash and the flag's path come from the real
  // kernel; the other hashes are fixture digests.
  ProofCollection c{
      .removal_records_integrity_proof = fake_proof(10, 3),
      .collect_lock_scripts_proof = fake_proof(20, 1),
      .lock_script_proofs = {fake_proof(30, 2)},
      .kernel_to_outputs_proof = fake_proof(40, 4),
      .collect_type_scripts_proof = fake_proof(50, 0),
      .type_script_proofs = {fake_proof(60, 2), fake_proof(70, 1)},
      .lock_script_hashes = {fixture_digest(1)},
      .type_script_hashes = {fixture_digest(2), fixture_digest(3)},
      .kernel_mast_hash = witness.kernel.mast_hash(),
      .salted_inputs_hash = fixture_digest(4),
      .salted_outputs_hash = fixture_digest(5),
      .flag_bit_mast_path =
          witness.kernel.mast_path(transaction::transaction_kernel::KernelField::kFlag),
  };
  return {witness.kernel, TransactionProof::proof_collection(std::move(c))};
}

TEST(TransactionCheckTest, ReadsBackWhatTheWriterWrote) {
  const auto t = fixture_transaction();
  // Makes sure that the lists of inputs and announcements are not empty, as otherwise the round
  // trip would not reach their item readers.
  ASSERT_EQ(t.kernel.inputs.size(), 1u);
  ASSERT_EQ(t.kernel.announcements.size(), 2u);
  const std::vector<uint8_t> bytes = transaction::serialize_transaction_binary(t);
  auto read = read_proven_transaction(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->kernel, t.kernel);
  const auto& c = std::get<ProofCollection>(t.proof.value);
  EXPECT_EQ(read->proofs, c);
  // Each offset is where that proof's first element lies.
  const std::vector<const VeltorProof*> in_order = {&c.removal_records_integrity_proof,
                                                    &c.collect_lock_scripts_proof,
                                                    &c.kernel_to_outputs_proof,
                                                    &c.collect_type_scripts_proof,
                                                    &c.lock_script_proofs[0],
                                                    &c.type_script_proofs[0],
                                                    &c.type_script_proofs[1]};
  // Seven offsets: four validity programs, one lock script, two type scripts. The list above is in
  // verdict order, not in the order of the bytes.
  ASSERT_EQ(read->proof_offsets.size(), in_order.size());
  for (size_t i = 0; i < in_order.size(); ++i) {
    // An empty proof has no first element to compare; its offset is where the next field begins.
    if (in_order[i]->proof.elements.empty()) continue;
    const size_t at = read->proof_offsets[i];
    ASSERT_LE(at + 8, bytes.size());
    // Elements are written low byte first and the first elements here are all below 256, so one
    // byte is enough: the byte at the first offset is 10.
    EXPECT_EQ(bytes[at], in_order[i]->proof.elements[0].value()) << i;
  }
}

// Each case departs from a valid serialization in one way, so the message shows which check
// refused it.
TEST(TransactionCheckTest, RefusesWhatIsNotOneProvenTransaction) {
  const auto t = fixture_transaction();
  std::vector<uint8_t> bytes = transaction::serialize_transaction_binary(t);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  // The same kernel with a single proof: the kernel still decodes, and the refusal comes from the
  // test of the proof kind.
  const transaction::Transaction unproven{t.kernel,
                                          TransactionProof::single_proof(fake_proof(1, 1))};
  // Dropping the last byte cuts into flag_bit_mast_path, the last field read, so the error is the
  // binary reader's own. The added byte is found only after the whole collection has been read.
  const Case cases[] = {
      {"cut short", {bytes.begin(), bytes.end() - 1}, "io error: unexpected end of file"},
      {"a byte more", longer, "1 bytes after the transaction"},
      {"another proof kind", transaction::serialize_transaction_binary(unproven),
       "the proof is not a proof collection"},
  };
  for (const Case& c : cases) {
    const auto read = read_proven_transaction(c.bytes);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

// The fakes must fail one by one: a rejection of the first proof may not hide the verdicts on the
// others.
TEST(TransactionCheckTest, ProofsThatProveNothingAreRejectedOneByOne) {
  const auto t = fixture_transaction();
  const auto verdicts = verify_proof_collection(std::get<ProofCollection>(t.proof.value));
  std::vector<std::string> names;
  for (const auto& v : verdicts) {
    names.push_back(v.name);
    // EXPECT rather than ASSERT, so that one wrongly accepted proof does not keep the rest from
    // being checked.
    EXPECT_FALSE(v.rejection.empty()) << v.name;
  }
  // Comparing the whole list checks the number of verdicts and their order as well as the names;
  // the script indices start at 0 for each kind.
  EXPECT_EQ(names, (std::vector<std::string>{"RemovalRecordsIntegrity", "CollectLockScripts",
                                             "KernelToOutputs", "CollectTypeScripts",
                                             "lock script 0", "type script 0", "type script 1"}));
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder::testing
