/*
 * Pins the compact byte layout of a transaction and of the records inside it: the kernel, then the
 * proof kind as a 32-bit index, then the proof's content. Layouts are checked against literal hex,
 * against a field-by-field rewrite with BinaryWriter, and by reading the bytes back through
 * TestReader, which shares no code path with encode_binary of the proof records. The last test
 * runs encode_binary on a counting writer and on a storing one and compares the two. The hand-made
 * proofs are arbitrary short number lists, since only their encoding matters.
 */
#include "veltor_cash/protocol/consensus/transaction/transaction.h"

#include <gtest/gtest.h>

#include <random>

#include "lumera/hex.h"
#include "oasm_lib/assembly/template.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/state/transaction/testing/details_fixture.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::consensus::transaction {
namespace {

using lumera::BinaryReader;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using transaction_kernel::KernelField;
using transaction_kernel::TransactionKernel;
using transaction_proof::ProofCollection;
using transaction_proof::TransactionProof;
using transaction_proof::VeltorProof;
using util_types::mutator_set::AbsoluteIndexSet;
using util_types::mutator_set::AdditionRecord;
using util_types::mutator_set::RemovalRecord;
using util_types::mutator_set::testing::random_digest;

// Wraps the numbers as a proof's elements. An empty list gives a proof that is written as a zero
// count and nothing else.
VeltorProof proof_of(std::initializer_list<uint64_t> values) {
  VeltorProof proof;
  for (const uint64_t v : values) proof.proof.elements.emplace_back(v);
  return proof;
}

// Coinbase, announcements and timestamp keep their defaults. Each call advances the generator, so
// digests drawn from it afterwards differ from those in the kernel.
TransactionKernel one_input_kernel(std::mt19937_64& rng) {
  return {
      .inputs = {RemovalRecord{
          AbsoluteIndexSet::compute(random_digest(rng), random_digest(rng), random_digest(rng), 5),
          util_types::mutator_set::testing::two_chunks(rng)}},
      .outputs = {AdditionRecord{random_digest(rng)}},
      .fee = type_scripts::NativeCurrencyAmount::coins(1),
      .mutator_set_hash = random_digest(rng),
  };
}

// Reads the binary form independently of the writers.
struct TestReader {
  BinaryReader r;

  uint64_t u64() { return r.u64().value(); }
  Digest digest() { return lumera::tip5::decode_digest_binary(r).value(); }
  VeltorProof proof() {
    VeltorProof p;
    // The count is read once, in the loop's initializer; after that each pass reads one element of
    // 8 bytes. A count of 0 leaves the proof empty.
    for (uint64_t n = u64(); n > 0; --n) p.proof.elements.emplace_back(u64());
    return p;
  }
  std::vector<VeltorProof> proofs() {
    // The count that precedes the list sets the vector's size, and the loop then fills the slots
    // in reading order. The same pattern serves for digests below.
    std::vector<VeltorProof> out(u64());
    for (VeltorProof& p : out) p = proof();
    return out;
  }
  std::vector<Digest> digests() {
    std::vector<Digest> out(u64());
    for (Digest& d : out) d = digest();
    return out;
  }
};

// The three values show the byte order and the range: 3 sits in the first byte, 2^32 in the fifth,
// and kP - 1 is the largest canonical value, with its four high bytes set.
TEST(VeltorProof, BinaryFormIsCountThenCanonicalValues) {
  const VeltorProof proof{
      {{BFieldElement(3), BFieldElement(uint64_t{1} << 32), BFieldElement(BFieldElement::kP - 1)}}};
  lumera::BinaryWriter w;
  proof.encode_binary(w);
  EXPECT_EQ(lumera::hex_encode(w.bytes()),
            "0300000000000000"
            "0300000000000000"
            "0000000001000000"
            "00000000ffffffff");
}

TEST(Transaction, OneInputProofCollectionLayout) {
  std::mt19937_64 rng(35);
  const TransactionKernel kernel = one_input_kernel(rng);
  // The proofs differ in length or content, one of them being empty, and the digests are drawn
  // separately, so two fields written in the wrong order would not read back equal.
  const ProofCollection collection{
      .removal_records_integrity_proof = proof_of({1, 2, 3}),
      .collect_lock_scripts_proof = proof_of({4}),
      .lock_script_proofs = {proof_of({5, 6})},
      .kernel_to_outputs_proof = proof_of({}),
      .collect_type_scripts_proof = proof_of({7, 8}),
      .type_script_proofs = {proof_of({9})},
      .lock_script_hashes = {random_digest(rng)},
      .type_script_hashes = {random_digest(rng)},
      .kernel_mast_hash = kernel.mast_hash(),
      .salted_inputs_hash = random_digest(rng),
      .salted_outputs_hash = random_digest(rng),
      .flag_bit_mast_path = kernel.mast_path(KernelField::kFlag),
  };
  const Transaction tx{kernel, TransactionProof::proof_collection(collection)};
  const std::vector<uint8_t> bytes = serialize_transaction_binary(tx);

  const std::vector<uint8_t> kernel_bytes =
      transaction_kernel::serialize_transaction_kernel_binary(kernel);
  ASSERT_GT(bytes.size(), kernel_bytes.size());
  // The kernel comes first with nothing in front of it, so its own serialization must be an exact
  // prefix. Its length then tells where the proof begins.
  ASSERT_TRUE(std::equal(kernel_bytes.begin(), kernel_bytes.end(), bytes.begin()));

  TestReader in{BinaryReader(std::span(bytes).subspan(kernel_bytes.size()))};
  EXPECT_EQ(in.r.u32().value(), 2u);
  ProofCollection read;
  // The form carries no field names, so these reads must keep the declaration order of
  // ProofCollection. A field added or moved there needs the same change here.
  read.removal_records_integrity_proof = in.proof();
  read.collect_lock_scripts_proof = in.proof();
  read.lock_script_proofs = in.proofs();
  read.kernel_to_outputs_proof = in.proof();
  read.collect_type_scripts_proof = in.proof();
  read.type_script_proofs = in.proofs();
  read.lock_script_hashes = in.digests();
  read.type_script_hashes = in.digests();
  read.kernel_mast_hash = in.digest();
  read.salted_inputs_hash = in.digest();
  read.salted_outputs_hash = in.digest();
  read.flag_bit_mast_path = in.digests();
  // Nothing may follow the last digest list; without this check, surplus bytes at the end would go
  // unnoticed.
  EXPECT_EQ(in.r.remaining(), 0u);

  EXPECT_EQ(read.lock_script_proofs.size(), 1u);
  EXPECT_EQ(read.type_script_proofs.size(), 1u);
  EXPECT_EQ(read.lock_script_hashes.size(), 1u);
  EXPECT_EQ(read.type_script_hashes.size(), 1u);
  EXPECT_EQ(read.flag_bit_mast_path.size(), 3u);
  EXPECT_EQ(read, collection);
}

TEST(Transaction, SingleProofLayout) {
  std::mt19937_64 rng(36);
  const TransactionKernel kernel = one_input_kernel(rng);
  const Transaction tx{kernel, TransactionProof::single_proof(proof_of({7, 9}))};
  const std::vector<uint8_t> bytes = serialize_transaction_binary(tx);
  const std::vector<uint8_t> kernel_bytes =
      transaction_kernel::serialize_transaction_kernel_binary(kernel);
  // After the kernel come 4 bytes of kind and three 8-byte words, the element count and the
  // elements 7 and 9, which makes 28 bytes.
  ASSERT_EQ(bytes.size(), kernel_bytes.size() + 4 + 3 * 8);
  EXPECT_EQ(lumera::hex_encode(std::span(bytes).subspan(kernel_bytes.size())),
            "01000000"
            "0200000000000000"
            "0700000000000000"
            "0900000000000000");
}

TEST(Transaction, WitnessLayout) {
  using primitive_witness::PrimitiveWitness;
  const auto f = state::transaction::testing::details_fixture(
      {state::transaction::testing::time_lock_coin(1'000)});
  const PrimitiveWitness witness = PrimitiveWitness::from_transaction_details(f.details);
  // The layout below writes out exactly two type script entries by index, so the count is asserted
  // before they are touched.
  ASSERT_EQ(witness.type_scripts_and_witnesses.size(), 2u);
  const Transaction tx{witness.kernel, TransactionProof::witness(witness)};
  EXPECT_EQ(tx.proof.kind(), TransactionProof::Kind::kWitness);

  // The kernel, variant 0, then the nine fields in declaration order, each in its own form.
  lumera::BinaryWriter w;
  // The kernel is written twice in this form: here as the transaction's own, and once more at the
  // end as the last field of the witness.
  witness.kernel.encode_binary(w);
  w.put_u32(0);
  witness.input_utxos.encode_binary(w);
  // The counts are literals that fit the fixture: one input, hence one membership proof and one
  // lock script, and two outputs, hence two digests in each list further down.
  w.put_len(1);
  witness.input_membership_proofs[0].encode_binary(w);
  w.put_len(1);
  witness.lock_scripts_and_witnesses[0].encode_binary(w);
  w.put_len(2);
  witness.type_scripts_and_witnesses[0].encode_binary(w);
  witness.type_scripts_and_witnesses[1].encode_binary(w);
  witness.output_utxos.encode_binary(w);
  // Both lists have the same shape, a count and then the digests. The sender randomnesses must
  // come before the receiver digests.
  for (const auto* digests :
       {&witness.output_sender_randomnesses, &witness.output_receiver_digests}) {
    w.put_len(2);
    for (const Digest& d : *digests) lumera::tip5::encode_digest_binary(d, w);
  }
  witness.mutator_set_accumulator.encode_binary(w);
  witness.kernel.encode_binary(w);
  EXPECT_EQ(lumera::hex_encode(serialize_transaction_binary(tx)), lumera::hex_encode(w.bytes()));
}

// The numbers 1 to 9 run through tokens, memory and digests in that order, so the hex shows
// directly where each field lands. Each memory entry is an address followed by its value, with no
// count of its own.
TEST(TypeScriptAndWitness, BinaryFieldOrder) {
  const type_scripts::TypeScriptAndWitness witness{
      .program = {},
      .witness_tokens = {BFieldElement(1), BFieldElement(2)},
      .witness_memory = {{BFieldElement(3), BFieldElement(4)}},
      .witness_digests = {Digest{{BFieldElement(5), BFieldElement(6), BFieldElement(7),
                                  BFieldElement(8), BFieldElement(9)}}},
  };
  lumera::BinaryWriter w;
  witness.encode_binary(w);
  EXPECT_EQ(lumera::hex_encode(w.bytes()),
            // The program's form: no instructions, labels, breakpoints, type hints, error ids.
            "0000000000000000"
            "0000000000000000"
            "0000000000000000"
            "0000000000000000"
            "0000000000000000"
            "0200000000000000"
            "0100000000000000"
            "0200000000000000"  // tokens
            "0100000000000000"
            "0300000000000000"
            "0400000000000000"  // memory
            "0100000000000000"
            "0500000000000000"
            "0600000000000000"  // digests
            "0700000000000000"
            "0800000000000000"
            "0900000000000000");
  // The memory pair (3, 4) becomes the value 4 at RAM address 3.
  EXPECT_EQ(witness.nondeterminism().ram.at(BFieldElement(3)), BFieldElement(4));
}

TEST(Transaction, KernelLayoutOfTheSmallestKernels) {
  std::mt19937_64 rng(37);
  const Digest ms_hash = random_digest(rng);
  // No inputs, outputs or announcements, a fee of one smallest unit, no coinbase.
  const TransactionKernel empty{.fee = type_scripts::NativeCurrencyAmount{1},
                                .timestamp = {BFieldElement(0x0102030405060708)},
                                .mutator_set_hash = ms_hash};
  lumera::BinaryWriter ms_hash_bytes;
  lumera::tip5::encode_digest_binary(ms_hash, ms_hash_bytes);
  // In hex digits, two to a byte: 48 zeros are the three empty counts, 01 and 30 zeros the 16-byte
  // fee of 1, and 00 the absent coinbase. With 8 bytes of timestamp, 40 of digest and 1 of flag
  // this makes 24 + 16 + 1 + 8 + 40 + 1 = 90 bytes.
  const std::string expected = std::string(48, '0') + "01" + std::string(30, '0') + "00" +
                               "0807060504030201" + lumera::hex_encode(ms_hash_bytes.bytes()) +
                               "00";
  const std::vector<uint8_t> bytes = transaction_kernel::serialize_transaction_kernel_binary(empty);
  EXPECT_EQ(bytes.size(), 90u);
  EXPECT_EQ(lumera::hex_encode(bytes), expected);

  // One input with an empty chunk dictionary and one output: 212 bytes of inputs (count, the
  // index set's 196, the dictionary's count), 48 of outputs and 8 of announcements.
  TransactionKernel one = empty;
  one.inputs = {RemovalRecord{
      AbsoluteIndexSet::compute(random_digest(rng), random_digest(rng), random_digest(rng), 5),
      {}}};
  one.outputs = {AdditionRecord{random_digest(rng)}};
  lumera::BinaryWriter inputs;
  inputs.put_len(1);
  one.inputs[0].encode_binary(inputs);
  EXPECT_EQ(inputs.size(), 212u);
  const std::vector<uint8_t> one_bytes =
      transaction_kernel::serialize_transaction_kernel_binary(one);
  // The 90 bytes already hold the 8-byte counts of inputs and outputs, which 212 and 48 include
  // again, hence the 16 taken off: 334 bytes in all.
  EXPECT_EQ(one_bytes.size(), 90u + 212 + 48 - 16);
  EXPECT_TRUE(std::equal(inputs.bytes().begin(), inputs.bytes().end(), one_bytes.begin()));
  // Offset 260 is where the outputs end, so these 8 bytes are the announcement count, still zero.
  EXPECT_EQ(lumera::hex_encode(std::span(one_bytes).subspan(212 + 48, 8)), "0000000000000000");

  // Right after the kernel: the proof's kind, 2 for a proof collection.
  const std::vector<uint8_t> tx = serialize_transaction_binary(
      Transaction{one, TransactionProof::proof_collection(ProofCollection{})});
  EXPECT_EQ(lumera::hex_encode(std::span(tx).subspan(one_bytes.size(), 4)), "02000000");
}

// The size pass counts exactly the bytes that the write pass writes, record by record.
TEST(Transaction, SizePassEqualsTheWrittenLength) {
  std::mt19937_64 rng(38);
  const TransactionKernel kernel = one_input_kernel(rng);
  // The program carries a type hint, an error id and two labels, so those sections of its binary
  // form are not empty. It is only encoded here, never run.
  LockScriptAndWitness lock{
      orvik_isa::program::Program(oasm_lib::assembly::parse(
          "main: hint key: digest = stack[0..5] push 3 push 3 eq assert error_id 17 "
          "call sub halt sub: return")),
      {{BFieldElement(5), BFieldElement(6)}},
      {BFieldElement(1), BFieldElement(2)},
      {random_digest(rng)}};
  // Fields not set below stay at their defaults. The encoding does not need the lists to match:
  // there is one type script proof but no type script hash.
  ProofCollection collection;
  collection.removal_records_integrity_proof = proof_of({1, 2, 3});
  collection.lock_script_proofs = {proof_of({5, 6}), proof_of({})};
  collection.type_script_proofs = {proof_of({9})};
  collection.lock_script_hashes = {random_digest(rng), random_digest(rng)};
  collection.flag_bit_mast_path = kernel.mast_path(KernelField::kFlag);
  SaltedUtxos salted{{Utxo{random_digest(rng), {Coin{random_digest(rng), {BFieldElement(4)}}}}},
                     {BFieldElement(1), BFieldElement(2), BFieldElement(3)}};
  // Adds the two variable parts that the plain kernel lacks. The negative coinbase takes 16 bytes
  // like any other amount.
  TransactionKernel with_announcement = kernel;
  with_announcement.announcements = {Announcement{{BFieldElement(7), BFieldElement(8)}}};
  with_announcement.coinbase = type_scripts::NativeCurrencyAmount{-5};

  // Takes any record with a const encode_binary. The same method runs against both writers, so a
  // size that disagrees means the counting writer treats some put call differently from the
  // storing one. The trace name tells which record failed.
  const auto check = [](const auto& record, const char* name) {
    SCOPED_TRACE(name);
    lumera::BinaryWriter size = lumera::BinaryWriter::size_only();
    record.encode_binary(size);
    lumera::BinaryWriter w;
    record.encode_binary(w);
    EXPECT_EQ(size.size(), w.bytes().size());
    // The counting writer must report a size without keeping any bytes.
    EXPECT_TRUE(size.bytes().empty());
    // serialize_exact has to produce the same bytes as a writer that was given no size beforehand.
    EXPECT_EQ(lumera::serialize_exact(record), w.bytes());
  };
  check(kernel, "kernel with an input");
  check(with_announcement, "kernel with an announcement and a coinbase");
  check(lock.program, "program with type hints and error ids");
  check(lock, "lock script and witness");
  check(salted, "salted UTXOs");
  check(collection, "proof collection");
  check(Transaction{kernel, TransactionProof::proof_collection(collection)}, "kind 2");
  check(Transaction{kernel, TransactionProof::single_proof(proof_of({4, 5}))}, "kind 1");
  const auto witness = primitive_witness::PrimitiveWitness::from_transaction_details(
      state::transaction::testing::details_fixture({state::transaction::testing::time_lock_coin(1)})
          .details);
  check(witness.type_scripts_and_witnesses[0], "type script and witness");
  check(witness, "primitive witness");
  check(Transaction{witness.kernel, TransactionProof::witness(witness)}, "kind 0");
  // Swaps the fixture's lock script for the one with hints and error ids, to carry those sections
  // through the whole nesting of program, lock script, witness and transaction. The new script
  // need not fit the input, as only lengths and bytes are compared.
  auto with_hints = witness;
  with_hints.lock_scripts_and_witnesses.at(0) = lock;
  check(Transaction{with_hints.kernel, TransactionProof::witness(with_hints)},
        "kind 0 with a lock script of type hints and error ids");
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction
