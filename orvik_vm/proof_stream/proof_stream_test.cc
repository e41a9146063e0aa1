/*
 * Checks the transcript against plain Tip5 sponges that are driven by hand. Padded chunks built in
 * the tests are absorbed into a reference sponge, and the stream's state must equal it, so a
 * change in padding, in chunk count or in which kinds are absorbed shows up as a different state.
 * Sampling is checked the same way, with a copy of the stream's sponge that receives matching
 * calls in the same order. The last test covers the bounds that sample_indices accepts and
 * refuses.
 */
#include "orvik_vm/proof_stream/proof_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"

namespace orvik_vm::proof_stream {
namespace {

using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using proof_item::AuthDigests;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::FriLastPolynomial;
using proof_item::FriQueryResponse;
using proof_item::OodAuxRow;
using proof_item::OodMainRow;
using proof_item::OodQuotientSegments;
using proof_item::OpenedAuxRows;
using proof_item::OpenedMainRows;
using proof_item::OpenedQuotientSegments;
using proof_item::PaddedHeightLog2;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

// A sponge that counts nothing itself: the permutation count of an absorption is checked by
// replaying it chunk by chunk on a plain Tip5.
Tip5 absorb_chunks(Tip5 sponge, const std::vector<std::vector<uint64_t>>& chunks) {
  // A chunk may hold at most Tip5::kRate values, since they are written into `rate` by index; a
  // shorter chunk leaves the remaining entries at zero, which is how {1} stands for [1, 0, ...,
  // 0].
  for (const auto& chunk : chunks) {
    Tip5::Rate rate{};
    for (std::size_t i = 0; i < chunk.size(); ++i) rate[i] = b(chunk[i]);
    sponge.absorb(rate);
  }
  return sponge;
}

// The list-valued items get one element apiece instead of being empty. The tests read the number
// of a kind from kind(), so nothing depends on the order here.
std::vector<ProofItem> one_item_of_every_kind() {
  return {
      {CommitmentRoot{Digest{{b(1), b(2), b(3), b(4), b(5)}}}},
      {OodMainRow{}},
      {OodAuxRow{}},
      {OodQuotientSegments{}},
      {AuthDigests{{Digest{}}}},
      {OpenedMainRows{{proof_item::MainRow{}}}},
      {OpenedAuxRows{{proof_item::AuxRow{}}}},
      {PaddedHeightLog2{9}},
      {OpenedQuotientSegments{{proof_item::QuotientSegmentValues{}}}},
      {FriLastCodeword{{XFieldElement::one()}}},
      {FriLastPolynomial{lumera::math::Polynomial<XFieldElement>({XFieldElement::one()})}},
      {FriQueryResponse{{Digest{}}, {XFieldElement::one()}}},
  };
}

TEST(ProofStream, AbsorptionPadsEveryEncodingWithAOneAndZeros) {
  // A commitment root absorbs the single chunk [0, d0..d4, 1, 0, 0, 0].
  ProofStream stream;
  stream.enqueue({CommitmentRoot{Digest{{b(11), b(12), b(13), b(14), b(15)}}}});
  // Seven of the ten rate elements are written out; absorb_chunks supplies the three zeros that
  // follow the padding one.
  EXPECT_EQ(stream.sponge.state,
            absorb_chunks(Tip5::new_variable_length(), {{0, 11, 12, 13, 14, 15, 1}}).state);

  // An encoding whose length is a multiple of 10 gets the extra chunk [1, 0, ..., 0].
  ProofStream ten;
  const std::vector<BFieldElement> words{b(1), b(2), b(3), b(4), b(5),
                                         b(6), b(7), b(8), b(9), b(10)};
  ten.absorb_with_padding(words);
  EXPECT_EQ(
      ten.sponge.state,
      absorb_chunks(Tip5::new_variable_length(), {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1}}).state);
  // The empty encoding is the one chunk [1, 0, ..., 0].
  ProofStream empty;
  empty.absorb_with_padding({});
  EXPECT_EQ(empty.sponge.state, absorb_chunks(Tip5::new_variable_length(), {{1}}).state);
}

TEST(ProofStream, PermutationCountsOfTheAbsorbedKinds) {
  // floor(n / 10) + 1 permutations for an encoding of n elements: replaying the item's
  // encoding chunk by chunk gives the same state only with exactly that many chunks.
  struct Case {
    std::string name;
    ProofItem item;
    std::size_t permutations;
  };
  // A commitment root encodes to 6 elements, so 6 / 10 + 1 = 1 permutation. An expected count
  // fixes the length only to a range of ten: 27 holds for 260 to 269 elements, and 114 for 1130 to
  // 1139.
  const Case kCases[] = {
      {"CommitmentRoot", {CommitmentRoot{}}, 1},
      {"OodMainRow", {OodMainRow{}}, 114},
      {"OodAuxRow", {OodAuxRow{}}, 27},
      {"OodQuotientSegments", {OodQuotientSegments{}}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto encoding = c.item.encode();
    // The division rounds down and the + 1 is there even for a multiple of 10, where the last
    // chunk carries nothing but the padding.
    ASSERT_EQ(encoding.size() / Tip5::kRate + 1, c.permutations);
    Tip5 expected = Tip5::new_variable_length();
    for (std::size_t i = 0; i < c.permutations; ++i) {
      Tip5::Rate rate{};
      for (std::size_t j = 0; j < Tip5::kRate; ++j) {
        // k is the position in the padded sequence as a whole. For 6 elements, j = 0..5 copy the
        // encoding, j = 6 gets the one and j = 7..9 stay zero.
        const std::size_t k = i * Tip5::kRate + j;
        if (k < encoding.size()) rate[j] = encoding[k];
        if (k == encoding.size()) rate[j] = BFieldElement::one();
      }
      expected.absorb(rate);
    }
    ProofStream stream;
    stream.enqueue(c.item);
    EXPECT_EQ(stream.sponge.state, expected.state);
  }
}

TEST(ProofStream, EnqueueAbsorbsOnlyKindsZeroToThreeAndAlterAbsorbsAny) {
  for (const ProofItem& item : one_item_of_every_kind()) {
    const auto kind = static_cast<uint32_t>(item.kind());
    SCOPED_TRACE(testing::Message() << "kind " << kind);

    ProofStream enqueued;
    enqueued.enqueue(item);
    // Asserted, not just expected, because the next check reads items[0].
    ASSERT_EQ(enqueued.items.size(), 1u);
    EXPECT_EQ(enqueued.items[0], item);
    // Compares two booleans, so it tests both directions: kinds 0 to 3 must change the fresh
    // state, and higher kinds must leave it untouched.
    EXPECT_EQ(enqueued.sponge.state == Tip5::new_variable_length().state, kind > 3);

    // alter_... absorbs every kind and stores nothing; for kinds 0..3 it followed by
    // appending the item is exactly enqueue.
    ProofStream altered;
    altered.alter_fiat_shamir_state_with(item);
    EXPECT_TRUE(altered.items.empty());
    EXPECT_NE(altered.sponge.state, Tip5::new_variable_length().state);
    ProofStream replay;
    replay.absorb_with_padding(item.encode());
    EXPECT_EQ(altered.sponge.state, replay.sponge.state);
    if (kind <= 3) {
      EXPECT_EQ(altered.sponge.state, enqueued.sponge.state);
    }
  }
}

TEST(ProofStream, SamplingRunsOnTheStreamsSponge) {
  ProofStream stream;
  stream.enqueue({CommitmentRoot{}});
  // The copy is taken after the enqueue, so both sponges start from the same state; from here the
  // mirror has to receive the same draws in the same order to stay equal.
  Tip5 mirror = stream.sponge;
  EXPECT_EQ(stream.sample_scalars(4), mirror.sample_scalars(4));
  EXPECT_EQ(stream.sample_indices(1024, 13), mirror.sample_indices(1024, 13));
  EXPECT_EQ(stream.sponge.state, mirror.state);
  // The mirror does not take part in this draw and falls behind until its own sample_indices(8,
  // 50) below.
  for (uint32_t index : stream.sample_indices(8, 50)) EXPECT_LT(index, 8u);
  // The mirror gets no matching call for this one, so the final state comparison also shows that
  // drawing zero scalars leaves the sponge as it was.
  EXPECT_TRUE(stream.sample_scalars(0).empty());
  (void)mirror.sample_indices(8, 50);
  EXPECT_EQ(stream.sponge.state, mirror.state);
}

TEST(ProofStream, SampleIndicesNeedsAPowerOfTwoBound) {
  // Zero has no bit set, and 3 and 48 have two. 2^32 + 1 cut to 32 bits would be 1, a valid bound,
  // so it is refused only if the test is made on the full 64-bit value.
  for (uint64_t bound : {uint64_t{0}, uint64_t{3}, uint64_t{48}, (uint64_t{1} << 32) + 1}) {
    SCOPED_TRACE(bound);
    ProofStream stream;
    EXPECT_THAT(
        [&] { (void)stream.sample_indices(bound, 1); },
        ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: upper_bound.is_power_of_two()")));
  }
  ProofStream stream;
  // One is 2^0 and passes the check; the only index below it is 0, whatever the sponge yields.
  EXPECT_EQ(stream.sample_indices(1, 3), (std::vector<uint32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace orvik_vm::proof_stream
