/*
 * Tests key derivation, the binary layout, the text form and the self-check of generation
 * addresses. Expected values are rebuilt from the hash, the KEM and plain byte arithmetic, so a
 * slip in the production helpers does not cancel itself out in the comparison. Layout is checked
 * at chosen byte offsets as well as by reading back, since a round trip alone would still pass if
 * writer and reader swapped the same two fields.
 */
#include "veltor_cash/state/wallet/address/generation_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"

namespace veltor_cash::state::wallet::address::generation_address {
namespace {

using lumera::tip5::Tip5;
using testing::HasSubstr;
using testing::StartsWith;
using testing::ThrowsMessage;

// take is called on an rvalue because the writer gives up its buffer; w is not used afterwards.
std::vector<uint8_t> binary(const GenerationReceivingAddress& address) {
  lumera::BinaryWriter w;
  address.encode_binary(w);
  return std::move(w).take();
}

// Needs at least eight bytes and ignores those after them, so callers pass an open-ended subspan
// that starts at the word they want. Bytes 01 02 followed by six zeros give 1 + 2 * 256 = 513.
uint64_t load_le64(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

// The domain number is appended to the five seed elements as a sixth element, and the whole is
// hashed with variable-length Tip5. Doing this by hand pins both the position of the domain and
// its value for each field.
TEST(GenerationSpendingKey, DerivesEachFieldFromItsDomainAndTheSeedBytes) {
  const Digest seed = testing_keys::seed(1);
  const GenerationSpendingKey key = GenerationSpendingKey::derive_from_seed(seed);
  EXPECT_EQ(key.seed, seed);

  const auto domain_hash = [&](uint64_t domain) {
    std::vector<BFieldElement> input(seed.values.begin(), seed.values.end());
    input.push_back(BFieldElement(domain));
    return Tip5::hash_varlen(input);
  };
  EXPECT_EQ(key.receiver_preimage, domain_hash(0));
  EXPECT_EQ(key.unlock_key, domain_hash(1));
  // The identifier is a single field element, the first of the five in its digest.
  EXPECT_EQ(key.receiver_identifier, domain_hash(2).values[0]);

  // The KEM randomness is SHAKE-256 of the seed's 40 little-endian bytes, written out here.
  std::array<uint8_t, 40> seed_bytes{};
  // Element i fills bytes 8 * i to 8 * i + 7, lowest byte first: byte 3 of element 2 lands at
  // index 19.
  for (std::size_t i = 0; i < 5; ++i) {
    for (std::size_t b = 0; b < 8; ++b) {
      seed_bytes[8 * i + b] = static_cast<uint8_t>(seed.values[i].value() >> (8 * b));
    }
  }
  const auto pair =
      lumera::math::lattice::kem::keygen(lumera::math::lattice::kem::shake256(seed_bytes));
  EXPECT_EQ(key.decryption_key, pair.secret_key);

  // The address carries that key pair's public key and the two postimages.
  const GenerationReceivingAddress address = key.to_address();
  EXPECT_EQ(address.encryption_key, pair.public_key);
  EXPECT_EQ(address.receiver_identifier, key.receiver_identifier);
  EXPECT_EQ(address.receiver_postimage, Tip5::hash_pair(key.receiver_preimage, Digest{}));
  EXPECT_EQ(address.lock_postimage, Tip5::hash_pair(key.unlock_key, Digest{}));

  // Deterministic, and every seed element matters.
  EXPECT_EQ(GenerationSpendingKey::derive_from_seed(seed), key);
  // One element is changed per round and the others keep their value, so a derivation that skipped
  // an element would give equal fields in that round. The trace names the element.
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Digest other = seed;
    other.values[i] += BFieldElement::one();
    const GenerationSpendingKey other_key = GenerationSpendingKey::derive_from_seed(other);
    EXPECT_NE(other_key.receiver_preimage, key.receiver_preimage);
    EXPECT_NE(other_key.unlock_key, key.unlock_key);
    EXPECT_NE(other_key.decryption_key, key.decryption_key);
  }
}

// The offsets follow from the field widths: the identifier at 0, the KEM seed at 8, ga at 40, the
// receiver postimage at 40 + 2,048 = 2,088 and the lock postimage at 2,128.
TEST(GenerationReceivingAddress, BinaryFormLaysOutTheFieldsAndReadsBack) {
  const GenerationReceivingAddress address = testing_keys::generation_key(1).to_address();
  const std::vector<uint8_t> bytes = binary(address);
  ASSERT_EQ(bytes.size(), GenerationReceivingAddress::kBinarySize);
  EXPECT_EQ(load_le64(std::span(bytes).subspan(0)), address.receiver_identifier.value());
  EXPECT_TRUE(std::equal(address.encryption_key.seed.begin(), address.encryption_key.seed.end(),
                         bytes.begin() + 8));
  // ga: ring element 1, coefficient 3 sits at 40 + 8 * (64 + 3).
  EXPECT_EQ(load_le64(std::span(bytes).subspan(40 + 8 * 67)),
            address.encryption_key.ga.elements[1].coefficients[3].value());
  // This is the last word of the receiver postimage, at 2,120. Together with the word at 2,128
  // checked next, it pins the border between the two digests.
  EXPECT_EQ(load_le64(std::span(bytes).subspan(40 + 2048 + 8 * 4)),
            address.receiver_postimage.values[4].value());
  EXPECT_EQ(load_le64(std::span(bytes).subspan(2128)), address.lock_postimage.values[0].value());

  // Read back; a later byte is left alone, a missing one fails and consumes nothing.
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0xab);
  lumera::BinaryReader r(longer);
  EXPECT_EQ(GenerationReceivingAddress::decode_binary(r), address);
  EXPECT_EQ(r.remaining(), 1u);
  // With 2,167 bytes the first fields could still be read. A position of 0 afterwards shows that
  // the length is tested before any field is taken.
  lumera::BinaryReader short_reader{std::span(bytes).first(bytes.size() - 1)};
  EXPECT_EQ(GenerationReceivingAddress::decode_binary(short_reader),
            tl::unexpected(lumera::unexpected_end()));
  EXPECT_EQ(short_reader.position(), 0u);

  // Words at or above p are read modulo p.
  std::vector<uint8_t> high = bytes;
  std::fill(high.begin(), high.begin() + 8, 0xff);  // 2^64 - 1 = p + 2^32 - 2
  lumera::BinaryReader high_reader(high);
  EXPECT_EQ(GenerationReceivingAddress::decode_binary(high_reader)->receiver_identifier,
            BFieldElement((uint64_t{1} << 32) - 2));
}

// Both testnet cases expect the same letter although their ids differ, which is why the last check
// can read text written for testnet 0 as testnet 7.
TEST(GenerationReceivingAddress, TextRoundTripsForEveryNetworkLetter) {
  const GenerationReceivingAddress address = testing_keys::generation_key(2).to_address();
  struct Case {
    Network network;
    const char* hrp;
  };
  const Case kCases[] = {
      {Network::main(), "dorabm1"},       {Network::testnet_mock(), "dorabz1"},
      {Network::regtest(), "dorabr1"},    {Network::testnet(0), "dorabt1"},
      {Network::testnet(255), "dorabt1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hrp);
    const std::string text = address.to_bech32m(c.network);
    EXPECT_EQ(text.size(), 3482u);
    EXPECT_THAT(text, StartsWith(c.hrp));
    EXPECT_EQ(GenerationReceivingAddress::from_bech32m(text, c.network), address);
    // Bech32 allows text wholly in upper case as well as wholly in lower case, so the upper-cased
    // copy must give the same address.
    std::string upper = text;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(GenerationReceivingAddress::from_bech32m(upper, c.network), address);
  }
  // The id of a testnet is not in the text.
  EXPECT_EQ(GenerationReceivingAddress::from_bech32m(address.to_bech32m(Network::testnet(0)),
                                                     Network::testnet(7)),
            address);
}

TEST(GenerationSpendingKey, SelfCheckPanicsWithTheAddress) {
  const GenerationReceivingAddress address = testing_keys::generation_key(1).to_address();
  const GenerationReceivingAddress other = testing_keys::generation_key(2).to_address();
  // Braces are single here because this is the finished text, while the format string in
  // debug_string doubles them to escape them. The prefix stops at the opening bracket of the seed,
  // so the test need not spell out the seed bytes.
  const std::string expected_prefix =
      "encoding/decoding from bech32m must succeed. Receiving address was: "
      "GenerationReceivingAddress { receiver_identifier: BFieldElement(" +
      std::to_string(address.receiver_identifier.value()) +
      "), encryption_key: PublicKey { seed: [";
  // Text of another address, of this address on another network, and no address at all.
  for (const std::string& text : {other.to_bech32m(Network::main()),
                                  address.to_bech32m(Network::regtest()), std::string("x")}) {
    // The first text decodes and fails on the comparison, whereas the other two fail to decode. In
    // each case the message must name the address passed in, not the one read from the text.
    EXPECT_THAT([&] { internal::check_address_text(address, text); },
                ThrowsMessage<lumera::Panic>(StartsWith(expected_prefix)));
  }
  EXPECT_NO_THROW(internal::check_address_text(address, address.to_bech32m(Network::main())));
  // The prefix above ends inside the encryption key, so the fields after it are checked here, down
  // to the closing brace.
  EXPECT_THAT(address.debug_string(),
              HasSubstr(", receiver_postimage: " + address.receiver_postimage.debug_string() +
                        ", lock_postimage: " + address.lock_postimage.debug_string() + " }"));
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::generation_address
