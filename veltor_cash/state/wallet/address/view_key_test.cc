/*
 * Checks that a view key carries over the generation key's own values, and that its binary form
 * equals one assembled field by field in the test.
 */
#include "veltor_cash/state/wallet/address/view_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "lumera/hex.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"

namespace veltor_cash::state::wallet::address::view_key {
namespace {

TEST(ViewKey, CopiesTheGenerationKeysViewingPartsIntoItsBinaryForm) {
  const generation_address::GenerationSpendingKey key = testing_keys::generation_key(5);
  auto view = ViewKey::from_spending_key(key);
  // Stops the test on failure, since the lines below dereference view.
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(view->receiver_identifier, key.receiver_identifier);
  EXPECT_EQ(view->receiver_preimage, key.receiver_preimage);
  EXPECT_EQ(view->decryption_key,
            std::vector<uint8_t>(key.decryption_key.begin(), key.decryption_key.end()));

  const std::vector<uint8_t> bytes = encode_view_key_binary(*view);
  ASSERT_EQ(bytes.size(), ViewKey::kBinarySize);
  lumera::BinaryWriter expected;
  expected.put_u64(key.receiver_identifier.value());
  // Written as a plain u64 of 64, not with put_len, so the test pins the width of the length
  // prefix as well as the key size.
  expected.put_u64(64);
  expected.put_bytes(key.decryption_key);
  lumera::tip5::encode_digest_binary(key.receiver_preimage, expected);
  EXPECT_EQ(lumera::hex_encode(bytes), lumera::hex_encode(expected.bytes()));

  // The same seed, the same view key.
  EXPECT_EQ(ViewKey::from_spending_key(testing_keys::generation_key(5)), view);
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::view_key
