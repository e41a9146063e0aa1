#include "lumera/chacha/chacha.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/panic.h"

namespace lumera::chacha {
namespace {

std::array<uint8_t, 32> test_key() {
  std::array<uint8_t, 32> key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(7 * i + 3);
  return key;
}

// The key stream of `n_words` words, block after block from the block function alone.
std::vector<uint32_t> words_block_by_block(std::span<const uint8_t, 32> key, unsigned rounds,
                                           std::size_t n_words) {
  std::vector<uint32_t> words;
  for (uint64_t counter = 0; words.size() < n_words; ++counter) {
    const Block out = block(input_block(key, counter), rounds);
    words.insert(words.end(), out.begin(), out.end());
  }
  words.resize(n_words);
  return words;
}

TEST(ChaChaStream, TwentyRoundsGiveOpenSslsChaCha20KeyStream) {
  const std::array<uint8_t, 32> key = test_key();
  // Nine blocks: two whole batches and a third begun. A zero IV is counter 0 and nonce 0.
  constexpr std::size_t kWords = 9 * 16;
  std::vector<uint8_t> zeros(4 * kWords), stream(4 * kWords);
  const std::array<uint8_t, 16> iv{};
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  int len = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_chacha20(), nullptr, key.data(), iv.data()), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), stream.data(), &len, zeros.data(),
                              static_cast<int>(zeros.size())),
            1);
  ASSERT_EQ(len, static_cast<int>(zeros.size()));

  ChaChaStream chacha(key, 20);
  for (std::size_t i = 0; i < kWords; ++i) {
    const uint32_t expected = uint32_t{stream[4 * i]} | uint32_t{stream[4 * i + 1]} << 8 |
                              uint32_t{stream[4 * i + 2]} << 16 | uint32_t{stream[4 * i + 3]} << 24;
    ASSERT_EQ(chacha.next_u32(), expected) << "word " << i;
  }
}

TEST(ChaChaStream, DrawsTakeTheWordsInOrderAcrossBatches) {
  const std::array<uint8_t, 32> key = test_key();
  const std::vector<uint32_t> words = words_block_by_block(key, 12, 200);
  ChaChaStream chacha = chacha12(key);
  // A 64-bit draw from the last word of the first four-block batch and the first of the next.
  for (std::size_t i = 0; i < 63; ++i) ASSERT_EQ(chacha.next_u32(), words[i]);
  EXPECT_EQ(chacha.next_u64(), uint64_t{words[63]} | uint64_t{words[64]} << 32);
  EXPECT_EQ(chacha.next_u64(), uint64_t{words[65]} | uint64_t{words[66]} << 32);
  // A byte draw uses a whole word.
  EXPECT_EQ(chacha.next_byte(), static_cast<uint8_t>(words[67]));
  EXPECT_EQ(chacha.next_u32(), words[68]);
  // Twelve rounds are not twenty.
  EXPECT_NE(words_block_by_block(key, 20, 16), std::vector(words.begin(), words.begin() + 16));
}

// The field-element samplers over the stream: a base-field draw takes one or two 64-bit words.
TEST(ChaChaStream, SamplesFieldElementsFromOneOrTwoWords) {
  const std::array<uint8_t, 32> seed = test_key();
  ChaChaStream words = chacha12(seed);
  ChaChaStream samples = chacha12(seed);
  using u128 = unsigned __int128;
  std::size_t two_draws = 0;
  for (int i = 0; i < 2000; ++i) {
    const uint64_t v = words.next_u64();
    const u128 product = u128{v} * math::BFieldElement::kP;
    auto expected = static_cast<uint64_t>(product >> 64);
    const auto lo = static_cast<uint64_t>(product);
    if (lo > 0xFFFF'FFFFULL) {
      ++two_draws;
      const auto h =
          static_cast<uint64_t>((u128{words.next_u64()} * math::BFieldElement::kP) >> 64);
      if (lo + h < lo) ++expected;
    }
    ASSERT_LT(expected, math::BFieldElement::kP);
    ASSERT_EQ(math::sample_bfield_element(samples).value(), expected) << "sample " << i;
  }
  EXPECT_GT(two_draws, 1900u);  // almost every draw has a large low word
  // Extension-field samples: three base-field samples, coefficient 0 first.
  ChaChaStream a = chacha12(seed);
  ChaChaStream b = chacha12(seed);
  const math::XFieldElement x = math::sample_xfield_element(a);
  for (const math::BFieldElement& c : x.coefficients) EXPECT_EQ(c, math::sample_bfield_element(b));
}

TEST(ChaChaStream, RefusesAnOddRoundCount) {
  const std::array<uint8_t, 32> key{};
  EXPECT_THAT([&] { ChaChaStream(key, 11); },
              testing::ThrowsMessage<Panic>(testing::HasSubstr("even number of rounds")));
  EXPECT_THAT([&] { ChaChaStream(key, 0); },
              testing::ThrowsMessage<Panic>(testing::HasSubstr("even number of rounds")));
}

}  // namespace
}  // namespace lumera::chacha
