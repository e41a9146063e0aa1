/*
 * Takes proofs through both encodings, field elements and bytes, and back. Each encoding is then
 * cut at every shorter length, down to nothing, and must be refused. Oversized counts come last,
 * because a decoder that believed them would reserve far more than the input holds.
 */
#include "lumera/util_types/mmr/mmr_membership_proof.h"

#include <gtest/gtest.h>

namespace lumera::util_types::mmr {
namespace {

using math::BFieldElement;
using tip5::Digest;

Digest digest(uint64_t first) {
  return Digest{{BFieldElement(first), BFieldElement(first + 1), BFieldElement(first + 2),
                 BFieldElement(first + 3), BFieldElement(first + 4)}};
}

std::vector<BFieldElement> elements(std::initializer_list<uint64_t> values) {
  std::vector<BFieldElement> out;
  for (uint64_t v : values) out.emplace_back(v);
  return out;
}

TEST(MmrMembershipProof, CodecIsTheLengthThenThePathList) {
  struct Case {
    MmrMembershipProof proof;
    std::vector<BFieldElement> encoding;
  };
  // The leading element counts what follows it: one count plus five elements per digest, so 1, 6
  // and 11 for zero, one and two digests.
  const Case kCases[] = {
      {{}, elements({1, 0})},
      {{{digest(10)}}, elements({6, 1, 10, 11, 12, 13, 14})},
      {{{digest(10), digest(20)}}, elements({11, 2, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.proof.authentication_path.size() << " digests");
    EXPECT_EQ(math::encode(c.proof), c.encoding);
    const auto decoded = math::decode<MmrMembershipProof>(c.encoding);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, c.proof);
    for (std::size_t n = 0; n < c.encoding.size(); ++n) {
      EXPECT_FALSE(math::decode<MmrMembershipProof>(std::span(c.encoding).first(n)));
    }
  }
  // Here the outer length claims 2^40 elements and one follows. In the next line the outer length
  // of 2 is right, and the digest count inside it is the impossible one.
  EXPECT_FALSE(math::decode<MmrMembershipProof>(elements({1ull << 40, 0})));
  EXPECT_FALSE(math::decode<MmrMembershipProof>(elements({2, 1ull << 40, 0})));
}

TEST(MmrMembershipProof, BinaryForm) {
  // The second digest's arguments run from kP - 2 to kP + 2, across the field's modulus.
  const MmrMembershipProof proof{{digest(1), digest(BFieldElement::kP - 2)}};
  BinaryWriter w;
  proof.encode_binary(w);
  ASSERT_EQ(w.bytes().size(), 8u + 2 * 40);
  EXPECT_EQ(w.bytes()[0], 2);
  std::vector<uint8_t> bytes = w.bytes();
  // The extra byte must stay unread, which shows that the decoder stops by the count and not at
  // the end of the input.
  bytes.push_back(7);
  BinaryReader r(bytes);
  const auto decoded = MmrMembershipProof::decode_binary(r);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, proof);
  EXPECT_EQ(r.remaining(), 1u);
  for (std::size_t n = 0; n < w.bytes().size(); ++n) {
    BinaryReader short_reader{std::span<const uint8_t>(w.bytes()).first(n)};
    const auto failed = MmrMembershipProof::decode_binary(short_reader);
    ASSERT_FALSE(failed.has_value()) << "prefix " << n;
    EXPECT_EQ(failed.error(), unexpected_end());
  }
  // A count no input could hold fails at once.
  const std::vector<uint8_t> huge = {0, 0, 0, 0, 0, 0, 0, 0x80};
  // The low byte comes first, so this count is 2^63. Times 40 bytes it wraps to 0 in 64 bits, so a
  // bound check that multiplied would let it through.
  BinaryReader huge_reader(huge);
  EXPECT_EQ(MmrMembershipProof::decode_binary(huge_reader).error(), unexpected_end());
}

}  // namespace
}  // namespace lumera::util_types::mmr
