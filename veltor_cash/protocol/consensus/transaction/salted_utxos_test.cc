/*
 * Pins both encodings of a salted UTXO list, the field elements that are hashed and the compact
 * bytes, against values put together by hand.
 */
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::consensus::transaction {
namespace {

using Elements = std::vector<BFieldElement>;

// Fills the digest with consecutive values, so bases 100 apart share no element and a swapped
// digest shows.
Digest digest(uint64_t first) {
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(first + i);
  return d;
}

const std::array<BFieldElement, 3> kSalt = {BFieldElement(7), BFieldElement(8), BFieldElement(9)};

TEST(SaltedUtxos, FieldElementEncoding) {
  // The salt comes first although it is declared last. The empty list encodes to its count 0
  // alone, so its length is 1, which gives the closing 1, 0.
  EXPECT_EQ(encode_salted_utxos(SaltedUtxos{{}, kSalt}),
            (Elements{BFieldElement(7), BFieldElement(8), BFieldElement(9), BFieldElement(1),
                      BFieldElement(0)}));

  // The salt, then the UTXO list behind its length.
  const std::vector<Utxo> utxos = {Utxo{digest(100), {Coin{digest(200), {BFieldElement(5)}}}},
                                   Utxo{digest(300), {}}};
  const SaltedUtxos salted{utxos, kSalt};
  Elements expected(kSalt.begin(), kSalt.end());
  const Elements list = encode_utxo_list(utxos);
  expected.push_back(BFieldElement(list.size()));
  expected.insert(expected.end(), list.begin(), list.end());
  EXPECT_EQ(encode_salted_utxos(salted), expected);
  EXPECT_EQ(salted.hash(), lumera::tip5::Tip5::hash_varlen(expected));

  const auto decoded = lumera::math::decode<SaltedUtxos>(expected);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, salted);
}

TEST(SaltedUtxos, BinaryForm) {
  const Utxo utxo{digest(100), {Coin{digest(200), {BFieldElement(5)}}}};
  lumera::BinaryWriter w;
  // The same UTXO is listed twice and must be written twice.
  SaltedUtxos{{utxo, utxo}, kSalt}.encode_binary(w);

  std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> one = serialize_utxo_binary(utxo);
  expected.insert(expected.end(), one.begin(), one.end());
  expected.insert(expected.end(), one.begin(), one.end());
  // Each salt element takes eight bytes, lowest first: 7 becomes 7 followed by seven zeros.
  for (uint8_t s : {7, 8, 9}) {
    expected.push_back(s);
    expected.insert(expected.end(), 7, 0);
  }
  EXPECT_EQ(w.bytes(), expected);
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction
