/*
 * Checks the pure half of the exchange with the node: how an input becomes the hex parameters of a
 * proof request, and how a reply text becomes a membership proof, a mutator set accumulator or an
 * error text. Nothing is sent; the replies are JSON literals built around values drawn from
 * generators with fixed seeds. Valid values are encoded, put into several spellings of a reply and
 * must come back equal. The error tables break one stage of the reading at a time and compare the
 * message, or only its start where the rest is left open.
 */
#include "veltor_native/simple_transaction_builder/membership.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lumera/hex.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_native::simple_transaction_builder {
namespace {

using lumera::tip5::Digest;
using veltor_cash::util_types::mutator_set::testing::random_digest;
using veltor_cash::util_types::mutator_set::testing::random_ms_membership_proof;
using veltor_cash::util_types::mutator_set::testing::random_utxo;

// Gives the bare digits without "0x", so that each case can add the prefix it is about.
std::string proof_hex(const MsMembershipProof& proof) {
  lumera::BinaryWriter w;
  proof.encode_binary(w);
  return lumera::hex_encode(w.bytes());
}

TEST(Membership, ProofRequestIsTheHexOfTheBinaryForms) {
  std::mt19937_64 rng(104);
  const IncomingUtxo input{random_utxo(rng), random_digest(rng), random_digest(rng), true};
  const ProofRequest request = proof_request(input);
  EXPECT_EQ(
      request.utxo_hex,
      "0x" + lumera::hex_encode(
                 veltor_cash::protocol::consensus::transaction::serialize_utxo_binary(input.utxo)));
  // The three digests share one form and length, so a swap of sender randomness and receiver
  // preimage shows only when each text is decoded and compared with its own digest.
  for (const auto& [hex, digest] :
       {std::pair{request.addition_record_hex, input.addition_record().canonical_commitment},
        std::pair{request.sender_randomness_hex, input.sender_randomness},
        std::pair{request.receiver_preimage_hex, input.receiver_preimage}}) {
    // Two characters of prefix, then 80 digits: five words of 8 bytes are 40 bytes, with two
    // digits each.
    ASSERT_EQ(hex.size(), 2 + 80u);
    ASSERT_TRUE(hex.starts_with("0x"));
    // Element 0 first, each a little-endian word, lower-case digits.
    const auto bytes = lumera::hex_decode(std::string_view(hex).substr(2));
    ASSERT_TRUE(bytes.has_value());
    lumera::BinaryReader r(*bytes);
    EXPECT_EQ(lumera::tip5::decode_digest_binary(r).value(), digest);
    // Decoding alone would not show the case of the digits; encoding the bytes again and comparing
    // the texts does.
    EXPECT_EQ(hex, "0x" + lumera::hex_encode(*bytes));
  }
}

TEST(Membership, ProofResults) {
  std::mt19937_64 rng(1041);
  const MsMembershipProof proof = random_ms_membership_proof(rng);
  // This proof is the wrong answer: one case puts it under "msmp_hex" ahead of "msmpHex", so a
  // reader that takes the first member, or the wrong name, returns a valid but different proof.
  const MsMembershipProof other = random_ms_membership_proof(rng);
  const std::string hex = proof_hex(proof);
  const std::string other_hex = proof_hex(other);
  // Only the digits are raised, never a prefix: "0X" is not removed by the reader and ends in an
  // error, as the error table below shows.
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const struct {
    std::string text;
    const MsMembershipProof* expected;
  } kCases[] = {
      {R"({"msmpHex":")" + hex + R"("})", &proof},
      {R"({"msmp_hex":")" + hex + R"("})", &proof},
      {R"({"msmp_hex":")" + other_hex + R"(","msmpHex":")" + hex + R"("})", &proof},
      {R"({"msmpHex":"0x0x)" + hex + R"(","x":1})", &proof},
      {R"({"msmpHex":")" + upper + R"("})", &proof},
      {R"({"msmpHex":"0x)" + hex + R"(00ff"})", &proof},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto read = read_membership_proof_result(c.text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, *c.expected);
  }
}

// The rows follow the reader's stages: parse, member lookup, hex, binary form. A "msmpHex" of 5
// beside a good "msmp_hex" still fails, since the second name counts only when the first is
// absent. "0x0" loses its prefix and leaves a single digit; "0X00" keeps its X, found at position
// 1; the empty string is valid hex for no bytes and so fails only in the binary reader.
TEST(Membership, ProofResultErrors) {
  std::mt19937_64 rng(1042);
  // The last row cuts two digits from this text, which is one whole byte: the digit count stays
  // even, so the hex decoder accepts it and the binary reader has to notice the end.
  const std::string hex = proof_hex(random_ms_membership_proof(rng));
  const struct {
    std::string text;
    std::string error;
  } kCases[] = {
      {"{", "Invalid JSON from node: "},
      {R"("0x00")", "Node did not return msmp_hex"},
      {"[]", "Node did not return msmp_hex"},
      {"{}", "Node did not return msmp_hex"},
      {R"({"error":{"code":-32000,"message":"not found"},"success":false})",
       "Node did not return msmp_hex"},
      {R"({"msmpHex":5,"msmp_hex":")" + hex + R"("})", "Node did not return msmp_hex"},
      {R"({"msmpHex":null})", "Node did not return msmp_hex"},
      {R"({"msmp_hex":["00"]})", "Node did not return msmp_hex"},
      {R"({"msmpHex":"0x0"})", "Invalid msmp_hex: Odd number of digits"},
      {R"({"msmpHex":"0X00"})", "Invalid msmp_hex: Invalid character 'X' at position 1"},
      {R"({"msmpHex":"zz"})", "Invalid msmp_hex: Invalid character 'z' at position 0"},
      {R"({"msmpHex":""})", "Failed to deserialize msmp: io error: unexpected end of file"},
      {R"({"msmpHex":")" + hex.substr(0, hex.size() - 2) + R"("})",
       "Failed to deserialize msmp: io error: unexpected end of file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto read = read_membership_proof_result(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    // An expected text ending in ": " is only a prefix, and what follows it is left open; the
    // other texts are complete and must match to the last character.
    if (!c.error.ends_with(": ")) {
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

// A mutator set's text with D, E, F, G replaced by digest texts.
std::string with_digests(std::string text, const std::vector<Digest>& digests) {
  for (std::size_t i = 0; i < digests.size(); ++i) {
    // Index 0 stands for D, 1 for E, 2 for F. A template must not use these capitals for anything
    // else, since each occurrence is replaced.
    const std::string key(1, static_cast<char>('D' + i));
    // The search restarts at the beginning after each replacement, so it ends only if the inserted
    // digest text does not hold the letter itself: the digits of to_hex() have to be lower-case.
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, 1, '"' + digests[i].to_hex() + '"');
    }
  }
  return text;
}

TEST(Membership, MutatorSetResults) {
  std::mt19937_64 rng(1043);
  const std::vector<Digest> d = {random_digest(rng), random_digest(rng), random_digest(rng)};
  MutatorSetAccumulator expected;
  // Three leaves are 11 in binary, which gives two peaks; the single leaf of the next line gives
  // one.
  expected.aocl = {3, {d[0], d[1]}};
  expected.swbf_inactive = {1, {d[2]}};
  // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value, which a signed 32-bit reading would
  // not hold.
  expected.swbf_active.sbf = {1, 4294967295u};
  const std::string kTexts[] = {
      R"({"archival_mutator_set":{"archivalMutatorSet":{"aocl":{"leaf_count":3,"peaks":[D,E]},
          "swbf_inactive":{"peaks":[F],"leaf_count":1},"swbf_active":{"sbf":[1,4294967295]}}},
          "success":true})",
      // Array forms at every level, and unknown members.
      R"({"success":true,"archival_mutator_set":[[[3,[D,E]],[1,[F]],[[1,4294967295]]]]})",
      R"({"archival_mutator_set":{"x":0,"archivalMutatorSet":[{"leaf_count":3,"peaks":[D,E],
          "y":[]},[1,[F]],{"sbf":[1,4294967295],"z":{}}]}})",
  };
  // One expected value serves all texts, so neither member order nor the choice of object or array
  // may matter. In an array the position names the field: leaf_count comes before peaks.
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    const auto read = read_mutator_set_result(with_digests(text, d));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, expected);
  }
}

TEST(Membership, MutatorSetResultErrors) {
  std::mt19937_64 rng(1044);
  const std::vector<Digest> d = {random_digest(rng)};
  // Sixteen f digits make one word of 2^64 - 1, too large for a field element; four zero words
  // follow. The length of 80 digits is right, so only the value can be refused.
  const std::string not_canonical = "\"" + std::string(16, 'f') + std::string(64, '0') + "\"";
  const std::string kPrefix = "Failed to deserialize GetArchivalMutatorSetResponse: ";
  // R stands for a valid swbf_active, A for a valid accumulator.
  const auto set = [](const std::string& aocl) {
    return R"({"archival_mutator_set":{"archivalMutatorSet":{"aocl":)" + aocl +
           R"(,"swbf_inactive":[0,[]],"swbf_active":[[]]}}})";
  };
  const struct {
    std::string text;
    std::string error;
  } kCases[] = {
      {"nope", "Failed to parse archival response: "},
      {R"({"error":{"code":1,"message":"m"},"success":false})",
       kPrefix + "invalid type: null, expected struct GetArchivalMutatorSetResponse"},
      {"[1]", kPrefix + "invalid type: null, expected struct GetArchivalMutatorSetResponse"},
      {R"({"archival_mutator_set":{}})", kPrefix + "missing field `archivalMutatorSet`"},
      {R"({"archival_mutator_set":[]})",
       kPrefix + "invalid length 0, expected struct GetArchivalMutatorSetResponse with 1 element"},
      {R"({"archival_mutator_set":[{"aocl":[0,[]],"swbf_inactive":[0,[]]}]})",
       kPrefix + "missing field `swbf_active`"},
      {R"({"archival_mutator_set":[[[0,[]],[0,[]]]]})",
       kPrefix + "invalid length 2, expected struct MutatorSetAccumulator with 3 elements"},
      {set("[-1,[]]"), kPrefix + "invalid value: integer `-1`, expected u64"},
      {set("[1.5,[]]"), kPrefix + "invalid type: floating point `1.5`, expected u64"},
      {set("[1e3,[]]"), kPrefix + "invalid type: floating point `1000.0`, expected u64"},
      {set("[18446744073709551616,[]]"), kPrefix + "invalid type: floating point"},
      {set("[1,[" + not_canonical + "]]"), kPrefix + "digest error"},
      {set(R"({"peaks":[]})"), kPrefix + "missing field `leaf_count`"},
      {set("[1,[D],3]"), kPrefix + "invalid length 3, expected fewer elements in array"},
  };
  // A reply without the member reads as null, so a node's error object and "[1]" give the same
  // text. 1e3 counts as floating point although its value is whole, and so does
  // 18446744073709551616, which is 2^64 and one above the u64 range.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto read = read_mutator_set_result(with_digests(c.text, d));
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
  }
}

}  // namespace
}  // namespace veltor_native::simple_transaction_builder
