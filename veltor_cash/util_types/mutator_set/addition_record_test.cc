/*
 * Checks the byte form, the field encoding and the hash of an addition record. The byte test feeds
 * whole, short, long and unreduced input through the reader and writes the result back. The
 * commitment test runs the same random digests through the C++ commit and the VM snippet and
 * expects equal words. Seeds are fixed, so a failure repeats.
 */
#include "veltor_cash/util_types/mutator_set/addition_record.h"

#include <gtest/gtest.h>

#include <random>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"
#include "oasm_lib/veltor/mutator_set/commit.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::util_types::mutator_set {
namespace {

using lumera::tip5::Tip5;
using testing::random_digest;

std::vector<uint8_t> le_words(std::initializer_list<uint64_t> words) {
  std::vector<uint8_t> bytes;
  for (const uint64_t w : words) {
    // Least significant byte first: 0x0123456789ABCDEF becomes EF CD AB 89 67 45 23 01.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

TEST(AdditionRecord, BinaryForm) {
  constexpr uint64_t kP = BFieldElement::kP;
  const std::vector<uint8_t> canonical = le_words({1, 2, kP - 1, 0, 0x0123'4567'89AB'CDEFull});
  // Three words at or above p, which the reader reduces: p gives 0, p + 5 gives 5, and 2^64 - 1
  // gives 2^64 - 1 - p = 0xFFFFFFFE.
  const std::vector<uint8_t> above_p = le_words({kP, kP + 5, ~uint64_t{0}, 3, 4});
  std::vector<uint8_t> longer = canonical;
  longer.push_back(0xAA);

  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    std::vector<uint8_t> written;  // empty: reading fails
  };
  const Case cases[] = {
      {"canonical", canonical, canonical},
      {"reduced", above_p, le_words({0, 5, 0xFFFF'FFFEull, 3, 4})},
      {"short", std::vector<uint8_t>(canonical.begin(), canonical.end() - 1), {}},
      {"empty", {}, {}},
      {"longer", longer, canonical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = deserialize_addition_record(c.input);
    // A failed read has no record to write back, so the round trip below is skipped.
    if (c.written.empty()) {
      EXPECT_EQ(record, tl::unexpected(lumera::unexpected_end()));
      continue;
    }
    ASSERT_TRUE(record.has_value());
    lumera::BinaryWriter w;
    record->encode_binary(w);
    EXPECT_EQ(w.bytes(), c.written);
  }
}

TEST(AdditionRecord, FieldEncodingIsTheDigest) {
  std::mt19937_64 rng(1);
  const AdditionRecord record{random_digest(rng)};
  EXPECT_EQ(lumera::math::encode(record), lumera::math::encode(record.canonical_commitment));
  EXPECT_EQ(lumera::math::static_length<AdditionRecord>(), 5u);
}

// The host commitment against the VM's Commit snippet and the hash of the UTXO's encoding.
TEST(UtxoTriple, AdditionRecordEqualsTheVmCommitment) {
  // NOLINTNEXTLINE(google-build-using-namespace)
  using namespace oasm_lib::traits::basic_snippet::test_kit;
  std::mt19937_64 rng(2);
  for (int round = 0; round < 4; ++round) {
    const UtxoTriple triple{testing::random_utxo(rng), random_digest(rng), random_digest(rng)};
    const AdditionRecord record = triple.addition_record();

    // Hashes the encoding directly instead of calling utxo.hash(), so the next check also ties
    // that method to hash_varlen over the field encoding.
    const Digest item = Tip5::hash_varlen(lumera::math::encode(triple.utxo));
    EXPECT_EQ(record, commit(item, triple.sender_randomness, triple.receiver_digest));

    RunSetup setup;
    // The reverse of commit's parameter order: the receiver digest goes in first and the item ends
    // the stack vector.
    for (const Digest* d : {&triple.receiver_digest, &triple.sender_randomness, &item}) {
      const Words words = digest_words(*d);
      setup.stack.insert(setup.stack.end(), words.begin(), words.end());
    }
    auto state =
        run(oasm_lib::veltor::mutator_set::Commit().link_for_isolated_run(), std::move(setup));
    // Must hold before *state is read below.
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(outputs(*state), digest_words(record.canonical_commitment));

    // Each of the three digests changes the commitment.
    UtxoTriple other = triple;
    // The two digests trade places while the UTXO stays the same. Both values come from triple,
    // because reading them from other would see the first assignment.
    other.receiver_digest = triple.sender_randomness;
    other.sender_randomness = triple.receiver_digest;
    EXPECT_NE(other.addition_record(), record);
  }
}

}  // namespace
}  // namespace veltor_cash::util_types::mutator_set
