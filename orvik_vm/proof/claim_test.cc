/*
 * Fixes the exact element order of an encoded claim and ties both the encoding and the program
 * digest to the sponge. Expected values are written out by hand or computed with Tip5 directly,
 * then compared with what Claim and ProofStream produce. A change of field order or padding would
 * therefore fail here.
 */
#include "orvik_vm/proof/claim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "orvik_isa/parser/parser.h"
#include "orvik_vm/proof_stream/proof_stream.h"

namespace orvik_vm::proof {
namespace {

using lumera::tip5::Tip5;

BFieldElement b(uint64_t v) { return BFieldElement(v); }

std::vector<uint64_t> values(const std::vector<BFieldElement>& elements) {
  std::vector<uint64_t> out;
  for (const auto& e : elements) out.push_back(e.value());
  return out;
}

TEST(Claim, EncodingPutsOutputThenInputThenVersionThenDigest) {
  const Digest d{{b(21), b(22), b(23), b(24), b(25)}};
  Claim empty;
  empty.program_digest = d;
  // Each empty list takes two elements, its length 1 and its count 0; then come version 0 and the
  // digest.
  EXPECT_EQ(values(empty.encode()), (std::vector<uint64_t>{1, 0, 1, 0, 0, 21, 22, 23, 24, 25}));

  const Claim full{.program_digest = d, .version = 3, .input = {b(7), b(8)}, .output = {b(9)}};
  // Output is [2, 1, 9]: two elements follow, one entry, the value 9. Input is [3, 2, 7, 8],
  // followed by version 3 and the digest.
  EXPECT_EQ(values(full.encode()),
            (std::vector<uint64_t>{2, 1, 9, 3, 2, 7, 8, 3, 21, 22, 23, 24, 25}));
  EXPECT_EQ(full.encode().size(), 10u + 2 + 1);
  EXPECT_EQ(lumera::math::decode<Claim>(full.encode()), full);

  // An empty claim absorbs two chunks, the second [1, 0, ..., 0].
  proof_stream::ProofStream stream;
  stream.absorb_with_padding(empty.encode());
  Tip5 expected = Tip5::new_variable_length();
  const auto encoding = empty.encode();
  // The empty claim encodes to exactly 10 elements and fills one chunk, so the padding's leading 1
  // has to go into a chunk of its own.
  expected.absorb(std::span(encoding).first<10>());
  Tip5::Rate last{};
  last[0] = BFieldElement::one();
  expected.absorb(last);
  EXPECT_EQ(stream.sponge.state, expected.state);
}

TEST(Claim, AboutProgramHashesTheProgramsWords) {
  // 9, 10 and 11 words: a word count that is a multiple of 10 takes the extra padding chunk.
  const std::string kPrograms[] = {
      "push 1 push 2 push 3 push 4 halt",
      "push 1 push 2 push 3 push 4 push 5",
      "push 1 push 2 push 3 push 4 push 5 halt",
      "",
  };
  // A push with its argument takes two words and halt one. The empty program has no words, so it
  // absorbs nothing but padding.
  for (const std::string& code : kPrograms) {
    SCOPED_TRACE(code);
    const orvik_isa::program::Program program(orvik_isa::parser::parse_or_panic(code));
    const Claim claim = Claim::about_program(program);
    EXPECT_EQ(claim.program_digest, Tip5::hash_varlen(program.to_bwords()));
    EXPECT_EQ(claim.version, 0u);
    EXPECT_TRUE(claim.input.empty());
    EXPECT_TRUE(claim.output.empty());

    // The same digest from a running sponge that absorbs the words with padding.
    proof_stream::ProofStream stream;
    stream.absorb_with_padding(program.to_bwords());
    // The digest is the first five elements of the squeezed rate.
    const auto rate = stream.sponge.squeeze();
    EXPECT_TRUE(std::equal(claim.program_digest.values.begin(), claim.program_digest.values.end(),
                           rate.begin()));
  }
}

}  // namespace
}  // namespace orvik_vm::proof
