/*
 * Pins the binary form of both kinds of spending key. The first test takes each key to bytes and
 * back and checks the layout, the tolerance for extra bytes and the derived fields. The second
 * feeds seed words beyond the field's modulus, which decode but are not written back as they came.
 */
#include "veltor_cash/state/wallet/address/addressable_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumera/hex.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"

namespace veltor_cash::state::wallet::address::addressable_key {
namespace {

using lumera::math::BFieldElement;

TEST(SpendingKey, BinaryFormIsTheVariantAndTheSeed) {
  const GenerationSpendingKey generation = testing_keys::generation_key(3);
  const SymmetricKey symmetric{testing_keys::seed(4)};
  struct Case {
    SpendingKey key;
    uint8_t variant;
  };
  const Case kCases[] = {{generation, 0}, {symmetric, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.variant));
    const std::vector<uint8_t> bytes = encode_spending_key_binary(c.key);
    ASSERT_EQ(bytes.size(), SpendingKey::kBinarySize);
    // The index is little-endian, so a symmetric key starts with 01 00 00 00.
    EXPECT_EQ(lumera::hex_encode(std::span(bytes).first(4)),
              lumera::hex_encode(std::vector<uint8_t>{c.variant, 0, 0, 0}));
    lumera::BinaryWriter seed;
    lumera::tip5::encode_digest_binary(c.key.seed(), seed);
    EXPECT_EQ(lumera::hex_encode(std::span(bytes).subspan(4)), lumera::hex_encode(seed.bytes()));

    // 44 bytes -> key -> 44 bytes; a 45th byte is ignored.
    auto decoded = decode_spending_key_binary(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, c.key);
    EXPECT_EQ(encode_spending_key_binary(*decoded), bytes);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(7);
    EXPECT_EQ(decode_spending_key_binary(longer), c.key);
  }
  // A decoded generation key has every field derived again.
  EXPECT_EQ(*decode_spending_key_binary(encode_spending_key_binary(generation))->generation(),
            generation);
  // SpendingKey reads a field for one kind and calls a method for the other; both must agree with
  // the key it wraps.
  EXPECT_EQ(SpendingKey(symmetric).unlock_key(), symmetric.unlock_key());
  EXPECT_EQ(SpendingKey(generation).unlock_key(), generation.unlock_key);
}

TEST(SpendingKey, SeedWordsAreReadModuloP) {
  std::vector<uint8_t> bytes(SpendingKey::kBinarySize, 0xff);  // words 2^64 - 1
  // Bytes 0 to 3 become index 1, a symmetric key; the 40 bytes after them stay 0xff and form the
  // five seed words.
  bytes[0] = 1;
  bytes[1] = bytes[2] = bytes[3] = 0;
  auto key = decode_spending_key_binary(bytes);
  ASSERT_TRUE(key.has_value()) << key.error().message;
  ASSERT_NE(key->symmetric(), nullptr);
  // With p = 2^64 - 2^32 + 1, the word 2^64 - 1 exceeds p by 2^32 - 2, and one subtraction of p
  // gives the canonical value.
  for (const BFieldElement& v : key->seed().values) {
    EXPECT_EQ(v.value(), (uint64_t{1} << 32) - 2);  // 2^64 - 1 - p
  }
  // Written back canonically, so such bytes do not round-trip.
  EXPECT_NE(encode_spending_key_binary(*key), bytes);
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::addressable_key
