/*
 * Checks the byte form of a membership proof and the removal record made from it. Random proofs
 * from fixed seeds are written, then read back whole, cut short, with a byte added or with a count
 * overwritten. The last test recomputes the indices from the proof's fields and compares them with
 * the record.
 */
#include "veltor_cash/util_types/mutator_set/ms_membership_proof.h"

#include <gtest/gtest.h>

#include <random>

#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::util_types::mutator_set {
namespace {

using testing::random_digest;

std::vector<uint8_t> serialize(const MsMembershipProof& proof) {
  lumera::BinaryWriter w;
  proof.encode_binary(w);
  return std::move(w).take();
}

TEST(MsMembershipProof, BinaryFormRoundTripsAndIgnoresTrailingBytes) {
  std::mt19937_64 rng(6);
  const MsMembershipProof proof = testing::random_ms_membership_proof(rng);
  // The first chunk entry takes 72 bytes: index 8, path count 8, one digest 40, chunk count 8 and
  // two positions 8. The second is the smallest possible, an index and two zero counts, 24 bytes.
  // The whole proof is 280 bytes.
  std::vector<uint8_t> bytes = serialize(proof);
  // Two digests, a two-digest path, the leaf index, then the chunks.
  EXPECT_EQ(bytes.size(), 40u + 40 + (8 + 80) + 8 + (8 + 72 + 24));
  EXPECT_EQ(deserialize_ms_membership_proof(bytes), proof);
  bytes.push_back(1);
  EXPECT_EQ(deserialize_ms_membership_proof(bytes), proof);
}

TEST(MsMembershipProof, EveryShortInputFailsWithTheEndOfInputError) {
  std::mt19937_64 rng(7);
  const std::vector<uint8_t> bytes = serialize(testing::random_ms_membership_proof(rng));
  // Covers cuts between fields as well as inside them. The full length is left out because it
  // decodes.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(deserialize_ms_membership_proof(std::span(bytes).first(n)),
              tl::unexpected(lumera::unexpected_end()))
        << n;
  }
}

// A huge count with few bytes behind it fails before anything is reserved for it.
TEST(MsMembershipProof, HugeCountsFailWithoutReserving) {
  std::mt19937_64 rng(8);
  MsMembershipProof proof = testing::random_ms_membership_proof(rng);
  // An empty path and a single entry put the three counts at fixed offsets: 80 after the two
  // digests, 96 after the path count and leaf index, and 160 after the entry's index and
  // one-digest path.
  proof.aocl_membership_proof.authentication_path.clear();
  proof.target_chunks.dictionary.resize(1);
  const std::vector<uint8_t> bytes = serialize(proof);
  constexpr std::size_t kAoclCount = 80;
  constexpr std::size_t kEntryCount = kAoclCount + 8 + 8;
  constexpr std::size_t kChunkCount = kEntryCount + 8 + 8 + 8 + 40;
  // Guards those offsets: if the fixture changed shape, the loop would overwrite something other
  // than a count.
  ASSERT_EQ(bytes.size(), kChunkCount + 8 + 8);
  for (const std::size_t offset : {kAoclCount, kEntryCount, kChunkCount}) {
    std::vector<uint8_t> huge = bytes;
    // Only the top byte is set, so the count is 2^62. Multiplied by an element size of 4, 24 or 40
    // in 64 bits it wraps to 0, so a bound computed that way would let it through.
    for (std::size_t i = 0; i < 8; ++i) huge[offset + i] = i == 7 ? 0x40 : 0;
    EXPECT_EQ(deserialize_ms_membership_proof(huge), tl::unexpected(lumera::unexpected_end()))
        << offset;
  }
}

TEST(MsMembershipProof, RemovalRecordOfItsUtxo) {
  std::mt19937_64 rng(9);
  const MsMembershipProof proof = testing::random_ms_membership_proof(rng);
  const auto utxo = testing::random_utxo(rng);
  const RemovalRecord record = proof.removal_record(utxo);
  EXPECT_EQ(record.absolute_indices,
            AbsoluteIndexSet::compute(utxo.hash(), proof.sender_randomness, proof.receiver_preimage,
                                      proof.aocl_leaf_index));
  EXPECT_EQ(record.target_chunks, proof.target_chunks);
  // The indices depend on the preimage, not on the receiver digest made from it.
  MsMembershipProof other = proof;
  other.receiver_preimage = random_digest(rng);
  EXPECT_NE(other.removal_record(utxo).absolute_indices, record.absolute_indices);
}

}  // namespace
}  // namespace veltor_cash::util_types::mutator_set
