/*
 * Checks index sets, chunk dictionaries and removal records against values built independently in
 * the test. The expected indices are derived again from a sponge, and the expected encodings are
 * assembled element by element or byte by byte. The generators have constant seeds, so a failing
 * case can be repeated.
 */
#include "veltor_cash/util_types/mutator_set/removal_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lumera/tip5/tip5.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::util_types::mutator_set {
namespace {

using lumera::math::BFieldElement;
using lumera::tip5::Tip5;
using testing::random_digest;
using u128 = unsigned __int128;
using Elements = std::vector<BFieldElement>;

Elements elements(std::initializer_list<uint64_t> values) {
  Elements out;
  for (const uint64_t v : values) out.emplace_back(v);
  return out;
}

// The relative indices by the sampling rule, squeeze by squeeze, from a sponge whose first
// rate words after absorbing equal the variable-length hash of the same 17 elements.
std::vector<uint32_t> reference_relative_indices(const Elements& input17) {
  // The 17 inputs, a one and two default elements make 20, exactly two chunks of the 10 elements
  // that absorb takes.
  Elements padded = input17;
  padded.emplace_back(1);
  padded.resize(20);
  Tip5 sponge = Tip5::new_variable_length();
  for (int chunk = 0; chunk < 2; ++chunk) {
    sponge.absorb(std::span<const BFieldElement, 10>(padded.data() + 10 * chunk, 10));
  }
  // Comparing with the library hash proves the manual padding right. It has to happen before the
  // first squeeze, which changes the state.
  const Digest varlen = Tip5::hash_varlen(input17);
  EXPECT_TRUE(std::equal(varlen.values.begin(), varlen.values.end(), sponge.state.begin()));
  std::vector<uint32_t> indices;
  while (indices.size() < kNumTrials) {
    for (const BFieldElement e : sponge.squeeze()) {
      // A squeeze can yield more elements than are still needed; the surplus is dropped.
      if (indices.size() == kNumTrials) break;
      // Leaving out the top value keeps the kP - 1 values from 0 to kP - 2, which fall evenly on
      // the window if its size divides kP - 1. A skipped element uses up no trial, so later ones
      // move forward.
      if (e.value() == BFieldElement::kP - 1) continue;
      indices.push_back(static_cast<uint32_t>(e.value() % kWindowSize));
    }
  }
  return indices;
}

TEST(AbsoluteIndexSet, ComputeAgainstTheSamplingRuleAndBatchOffsets) {
  struct Case {
    uint64_t leaf_index;
    // Expected start of the window: leaf_index / 8 * 4096 in whole batches, so leaf 15 gives 1 *
    // 4096 and leaf 16 gives 2 * 4096.
    u128 batch_offset;
  };
  const Case cases[] = {
      {0, 0},
      {1, 0},
      {7, 0},
      {8, 4096},
      {15, 4096},
      {16, 8192},
      {uint64_t{1} << 63, u128{1} << 72},  // above 2^64: computed in 128 bits
      {~uint64_t{0}, (u128{~uint64_t{0}} / 8) * 4096},
  };
  std::mt19937_64 rng(3);
  const Digest item = random_digest(rng);
  const Digest sender_randomness = random_digest(rng);
  const Digest receiver_preimage = random_digest(rng);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf_index);
    const AbsoluteIndexSet set =
        AbsoluteIndexSet::compute(item, sender_randomness, receiver_preimage, c.leaf_index);

    Elements input;
    for (const Digest* d : {&item, &sender_randomness, &receiver_preimage}) {
      input.insert(input.end(), d->values.begin(), d->values.end());
    }
    // Three digests of five words and these two halves make the 17 elements. The low 32 bits go
    // first: leaf 2^63 becomes 0, then 2^31.
    input.emplace_back(c.leaf_index & 0xFFFF'FFFFull);
    input.emplace_back(c.leaf_index >> 32);
    const std::vector<uint32_t> relative = reference_relative_indices(input);

    const auto absolute = set.to_array();
    // Comparing position by position also fixes the order: to_array must return the indices in
    // sampling order, not sorted.
    for (std::size_t k = 0; k < kNumTrials; ++k) {
      EXPECT_TRUE(absolute[k] == c.batch_offset + relative[k]) << k;
      EXPECT_LT(set.distances[k], kWindowSize);
    }
    EXPECT_TRUE(set.minimum ==
                c.batch_offset + *std::min_element(relative.begin(), relative.end()));
    // A zero distance shows that the stored minimum is itself one of the indices and not merely a
    // lower bound such as the batch offset.
    EXPECT_EQ(*std::min_element(set.distances.begin(), set.distances.end()), 0u);
  }
}

TEST(AbsoluteIndexSet, EncodingsPutTheDistancesFirstInTheCodecAndLastInBinary) {
  AbsoluteIndexSet set;
  // The twelve low bytes all differ, so a swapped limb or byte shows up in the comparisons below.
  set.minimum = (u128{0x0102'0304} << 64) | 0x0506'0708'090A'0B0Cull;
  for (std::size_t k = 0; k < kNumTrials; ++k) set.distances[k] = static_cast<uint32_t>(k * 3);
  set.distances[7] = set.distances[8] = 0;  // coinciding indices stay as they are

  Elements expected;
  for (const uint32_t d : set.distances) expected.emplace_back(d);
  // The 128-bit minimum becomes four 32-bit limbs, lowest first; the top one is zero here.
  for (const uint64_t limb : {0x090A'0B0Cull, 0x0506'0708ull, 0x0102'0304ull, 0ull}) {
    expected.emplace_back(limb);
  }
  EXPECT_EQ(lumera::math::encode(set), expected);
  // 45 distances and 4 limbs make 49 elements.
  EXPECT_EQ(lumera::math::static_length<AbsoluteIndexSet>(), 49u);

  lumera::BinaryWriter w;
  set.encode_binary(w);
  // 16 bytes of minimum and 45 distances of 4 bytes make 196.
  ASSERT_EQ(w.bytes().size(), 196u);
  const std::vector<uint8_t> minimum_bytes = {0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07, 0x06, 0x05,
                                              0x04, 0x03, 0x02, 0x01, 0,    0,    0,    0};
  EXPECT_TRUE(std::equal(minimum_bytes.begin(), minimum_bytes.end(), w.bytes().begin()));
  EXPECT_EQ(w.bytes()[16 + 4 * 2], 6);  // distance 2, little-endian
}

TEST(RemovalRecord, FieldEncodings) {
  std::mt19937_64 rng(4);
  const Digest d = random_digest(rng);
  ChunkDictionary one_entry;
  // The key exceeds 32 bits, so both of its limbs are non-zero and their order can be checked.
  one_entry.dictionary.push_back(
      {(uint64_t{1} << 32) + 3, {MmrMembershipProof{{d}}, Chunk{{7, 9}}}});
  // chunk [3, 2, 7, 9]; proof [6, 1, d]; inner pair [4, chunk, 7, proof]; entry [13, inner, 3,
  // 1]; list [1, 16, entry]; dictionary [18, list].
  Elements expected = elements({18, 1, 16, 13, 4, 3, 2, 7, 9, 7, 6, 1});
  expected.insert(expected.end(), d.values.begin(), d.values.end());
  // The key 2^32 + 3 follows its value as low limb 3, then high limb 1.
  expected.insert(expected.end(), {BFieldElement(3), BFieldElement(1)});
  EXPECT_EQ(lumera::math::encode(one_entry), expected);

  // An empty list is the single element 0, and the 1 before it is that list's length.
  EXPECT_EQ(lumera::math::encode(ChunkDictionary{}), elements({1, 0}));
  EXPECT_EQ(lumera::math::encode(Chunk{{5}}), elements({2, 1, 5}));

  RemovalRecord record;
  record.absolute_indices = AbsoluteIndexSet::compute(d, d, d, 9);
  // The chunks come first, as length 2 and the empty dictionary [1, 0]. The index set has a static
  // length, so it follows without a length prefix: 3 + 49 = 52.
  Elements removal = elements({2, 1, 0});
  const Elements indices = lumera::math::encode(record.absolute_indices);
  removal.insert(removal.end(), indices.begin(), indices.end());
  EXPECT_EQ(lumera::math::encode(record), removal);
  EXPECT_EQ(removal.size(), 52u);

  record.target_chunks = one_entry;
  // The prefix is the dictionary's full encoded length, here 12 + 5 + 2 = 19 elements.
  Elements with_chunks = {BFieldElement(expected.size())};
  with_chunks.insert(with_chunks.end(), expected.begin(), expected.end());
  with_chunks.insert(with_chunks.end(), indices.begin(), indices.end());
  EXPECT_EQ(lumera::math::encode(record), with_chunks);
}

TEST(RemovalRecord, BinaryForm) {
  std::mt19937_64 rng(5);
  RemovalRecord record;
  record.absolute_indices =
      AbsoluteIndexSet::compute(random_digest(rng), random_digest(rng), random_digest(rng), 100);
  record.target_chunks = testing::two_chunks(rng);
  lumera::BinaryWriter w;
  record.encode_binary(w);

  lumera::BinaryWriter expected;
  // The binary form puts the index set before the chunks, the reverse of the field encoding.
  record.absolute_indices.encode_binary(expected);
  expected.put_u64(2);
  // Entries are written in list order, so key 2^32 + 3 stays ahead of key 5; sorting them would
  // change the bytes.
  for (const auto& [index, entry] : record.target_chunks.dictionary) {
    expected.put_u64(index);
    expected.put_u64(entry.first.authentication_path.size());
    for (const Digest& p : entry.first.authentication_path) {
      lumera::tip5::encode_digest_binary(p, expected);
    }
    expected.put_u64(entry.second.relative_indices.size());
    for (const uint32_t i : entry.second.relative_indices) expected.put_u32(i);
  }
  EXPECT_EQ(w.bytes(), expected.bytes());
  // The first entry takes 72 bytes with its one digest and two positions, the second 24 with two
  // empty lists, so the total is 196 + 8 + 72 + 24 = 300.
  EXPECT_EQ(w.bytes().size(), 196u + 8 + (8 + 8 + 40 + 8 + 8) + (8 + 8 + 8));

  // Decoding starts after the 196 bytes of the index set and must use up the rest exactly.
  lumera::BinaryReader r(std::span(w.bytes()).subspan(196));
  EXPECT_EQ(ChunkDictionary::decode_binary(r), record.target_chunks);
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
}  // namespace veltor_cash::util_types::mutator_set
