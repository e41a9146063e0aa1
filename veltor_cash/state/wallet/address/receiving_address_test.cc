/*
 * Tests how the two kinds of address are told apart in text, that an address's lock hash belongs
 * to the lock its key can open, and which error text each bad input gives. Helpers build payloads
 * and wrap them under any human-readable part, so inputs that the address types themselves would
 * not write can be tried too. The lock test goes beyond comparing hashes and runs the program on
 * the VM.
 */
#include "veltor_cash/state/wallet/address/receiving_address.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "lumera/binary.h"
#include "orvik_vm/vm/vm.h"
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"
#include "veltor_cash/state/wallet/address/addressable_key.h"
#include "veltor_cash/state/wallet/address/bech32.h"
#include "veltor_cash/state/wallet/address/testing/keys.h"
#include "veltor_cash/state/wallet/address/view_key.h"

namespace veltor_cash::state::wallet::address::receiving_address {
namespace {

using addressable_key::SpendingKey;
using lumera::math::BFieldElement;

// Address text of any payload under any human-readable part.
std::string text_of(std::string_view hrp, std::span<const uint8_t> payload,
                    bech32::Variant variant = bech32::Variant::kBech32m) {
  // The result is dereferenced unchecked, so callers must pass a part that the codec accepts.
  // Nothing ties the part to the payload, which lets a test pair a valid payload with a wrong part
  // or checksum variant.
  return *bech32::encode(hrp, bech32::bytes_to_base32(payload), variant);
}

// A digest takes 5 * 8 = 40 bytes. Asking for 39 cuts the last one off, and asking for 41 appends
// a filler byte, so one helper makes the payloads on both sides of the limit.
std::vector<uint8_t> seed_payload(const Digest& seed, std::size_t n_bytes = 40) {
  lumera::BinaryWriter w;
  lumera::tip5::encode_digest_binary(seed, w);
  std::vector<uint8_t> bytes = std::move(w).take();
  bytes.resize(n_bytes, 0x5a);
  return bytes;
}

std::vector<uint8_t> address_payload(const GenerationReceivingAddress& address) {
  lumera::BinaryWriter w;
  address.encode_binary(w);
  return std::move(w).take();
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, and char may be signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ReceivingAddress, ReadsEitherKindOfText) {
  const GenerationReceivingAddress generation = testing_keys::generation_key(6).to_address();
  const SymmetricKey symmetric{testing_keys::seed(7)};
  const std::string symmetric_text = text_of("tesikr", seed_payload(symmetric.seed));
  // 40 bytes are 320 bits, or 64 characters; with six for the part, one separator and six of
  // checksum that makes 77.
  ASSERT_EQ(symmetric_text.size(), 77u);
  struct Case {
    std::string text;
    ReceivingAddress address;
    uint32_t variant;
  };
  // The brace lists rely on the implicit constructors of ReceivingAddress to turn either kind into
  // the common type.
  const Case kCases[] = {
      {generation.to_bech32m(Network::regtest()), generation, 0},
      {upper(generation.to_bech32m(Network::regtest())), generation, 0},
      {symmetric_text, symmetric, 1},
      {upper(symmetric_text), symmetric, 1},
  };
  for (const Case& c : kCases) {
    // A generation address runs to thousands of characters, so only its beginning goes into the
    // trace.
    SCOPED_TRACE(c.text.substr(0, 12));
    auto read = ReceivingAddress::from_bech32m(c.text, Network::regtest());
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->variant_index(), c.variant);
    EXPECT_EQ(*read, c.address);
  }
  // The accessor for the kind that is held returns the contents, and the other one returns null.
  EXPECT_EQ(*ReceivingAddress(generation).generation(), generation);
  EXPECT_EQ(ReceivingAddress(generation).symmetric(), nullptr);
  EXPECT_EQ(*ReceivingAddress(symmetric).symmetric(), symmetric);
  EXPECT_FALSE(ReceivingAddress(generation) == ReceivingAddress(symmetric));
  EXPECT_EQ(SymmetricKey::from_bech32m(symmetric_text, Network::regtest()), symmetric);
}

// The address's lock script hash is the digest of the key's lock script, and the key's
// witness opens that lock on the VM where another key's does not.
TEST(ReceivingAddress, LockScriptHashIsTheDigestOfTheKeysLockScript) {
  const generation_address::GenerationSpendingKey generation = testing_keys::generation_key(10);
  const SymmetricKey symmetric{testing_keys::seed(11)};
  struct Case {
    const char* name;
    SpendingKey key;
    ReceivingAddress address;
    Digest unlock_key;
  };
  const Case kCases[] = {
      {"generation", generation, generation.to_address(), generation.unlock_key},
      {"symmetric", symmetric, symmetric, symmetric.unlock_key()},
  };
  // Both VM runs below get this same public input, so the witness is the only thing that differs
  // between the run that must pass and the one that must fail.
  const std::vector<BFieldElement> public_input(5, BFieldElement(3));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const protocol::consensus::transaction::LockScriptAndWitness lock =
        c.key.lock_script_and_witness();
    // The two sides come by different routes: the program is built from the key, while the hash is
    // built from the address, which for the generation case holds the lock postimage but no unlock
    // key.
    EXPECT_EQ(lock.program.hash(), c.address.lock_script_hash());
    // The witness lists the unlock key from its last element to its first: a digest (a, b, c, d,
    // e) is supplied as e, d, c, b, a.
    const std::vector<BFieldElement> reversed(c.unlock_key.values.rbegin(),
                                              c.unlock_key.values.rend());
    EXPECT_EQ(lock.witness_tokens, reversed);
    EXPECT_TRUE(lock.witness_memory.empty());
    EXPECT_TRUE(lock.witness_digests.empty());

    // Binary form: the program, no memory, five tokens, no digests.
    const std::vector<uint8_t> bytes =
        protocol::consensus::transaction::serialize_lock_script_and_witness_binary(lock);
    // Only the end of the serialized form is compared, so the test does not depend on how the
    // program is encoded.
    lumera::BinaryWriter tail;
    tail.put_len(0);
    tail.put_len(5);
    for (const BFieldElement& t : reversed) t.encode_binary(tail);
    tail.put_len(0);
    // The strict comparison makes sure that something precedes the tail, and it keeps the
    // subtraction below from stepping in front of the buffer.
    ASSERT_GT(bytes.size(), tail.bytes().size());
    EXPECT_TRUE(std::equal(tail.bytes().begin(), tail.bytes().end(),
                           bytes.end() - static_cast<std::ptrdiff_t>(tail.bytes().size())));

    auto run = orvik_vm::vm::VM::trace_execution(lock.program, public_input, lock.nondeterminism());
    EXPECT_TRUE(run.has_value());
    protocol::consensus::transaction::LockScriptAndWitness wrong = lock;
    // Adding one to a single token leaves the witness at its right length, so the run must fail on
    // the value and not for want of input.
    wrong.witness_tokens[0] += BFieldElement::one();
    EXPECT_FALSE(
        orvik_vm::vm::VM::trace_execution(wrong.program, public_input, wrong.nondeterminism())
            .has_value());
  }
  // The hash depends on the key.
  EXPECT_NE(ReceivingAddress(generation.to_address()).lock_script_hash(),
            ReceivingAddress(symmetric).lock_script_hash());
}

// Every error text of the keys and the address readers, with the neighbouring inputs that
// are accepted. "" stands for success.
TEST(WalletKeysAndAddresses, EveryErrorText) {
  const generation_address::GenerationSpendingKey key = testing_keys::generation_key(8);
  const GenerationReceivingAddress address = key.to_address();
  const std::vector<uint8_t> payload = address_payload(address);
  // One byte short of a full address, 2,167 bytes, is the longest payload that must still be
  // refused.
  const std::vector<uint8_t> cut_payload(payload.begin(), payload.end() - 1);
  const std::vector<uint8_t> key_bytes =
      addressable_key::encode_spending_key_binary(SpendingKey(key));
  const Digest seed = testing_keys::seed(9);
  const std::string symmetric_text = text_of("tesikm", seed_payload(seed));

  // The inner lambda captures the bytes by value, since the parameter is gone by the time the case
  // runs. The helpers for address text below copy their text for the same reason.
  const auto key_error = [](std::vector<uint8_t> bytes) {
    return [bytes] {
      auto k = addressable_key::decode_spending_key_binary(bytes);
      return k ? std::string() : k.error().message;
    };
  };
  // Overwrites the first four bytes with the variant index, lowest byte first: 2 becomes 02 00 00
  // 00. The rest of the key stays intact, so the index is the only thing to object to.
  const auto with_variant = [&](uint32_t variant) {
    std::vector<uint8_t> bytes = key_bytes;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(variant >> (8 * i));
    return bytes;
  };
  // resize cuts the key when n is smaller than its length and pads it with zeros when n is larger,
  // which gives both the short inputs and the one with a byte to spare.
  const auto first = [&](std::size_t n) {
    std::vector<uint8_t> bytes = key_bytes;
    bytes.resize(n, 0);
    return bytes;
  };
  const auto generation_error = [](std::string text, Network network = Network::main()) {
    return [text, network] {
      auto a = GenerationReceivingAddress::from_bech32m(text, network);
      return a ? std::string() : a.error();
    };
  };
  const auto symmetric_error = [](std::string text, Network network = Network::main()) {
    return [text, network] {
      auto a = SymmetricKey::from_bech32m(text, network);
      return a ? std::string() : a.error();
    };
  };
  // Goes through the reader that tries both kinds, so its errors are those of the symmetric
  // reading even when the text was meant as a generation address.
  const auto receiving_error = [](std::string text, Network network = Network::main()) {
    return [text, network] {
      auto a = ReceivingAddress::from_bech32m(text, network);
      return a ? std::string() : a.error();
    };
  };
  // One capital among lower-case letters is enough to make the text mixed.
  std::string mixed_case = symmetric_text;
  mixed_case[0] = 'T';
  std::string bad_checksum = symmetric_text;
  // Both 'q' and 'p' belong to the bech32 alphabet, so the text stays well formed and only the
  // checksum is wrong. Choosing between them guarantees that the last character really changes.
  bad_checksum.back() = bad_checksum.back() == 'q' ? 'p' : 'q';
  std::string bad_character = symmetric_text;
  // Index 10 lies behind the seven characters of "tesikm1", hence in the data part, where 'b' is
  // not in the alphabet.
  bad_character[10] = 'b';

  const std::string kEnd = "io error: unexpected end of file";
  const std::string kPrefix = "Could not decode bech32m address because of invalid prefix";
  struct Case {
    const char* name;
    std::function<std::string()> error;
    std::string expected;
  };
  // Neighbouring rows mark the limits. "dorab" lacks the network's letter and is refused, while
  // "dorabmx" passes because only the beginning is matched; a symmetric part must match in full,
  // so "tesikmx" fails. The same cut generation payload gives two different texts, depending on
  // whether it is read as a generation address or as any address. The last row encodes a lone
  // five-bit group, which is too little for a byte and too much for padding, where at most four
  // bits may remain.
  const Case kCases[] = {
      // Spending keys.
      {"no key bytes", key_error({}), kEnd},
      {"3 key bytes", key_error(first(3)), kEnd},
      {"43 key bytes", key_error(first(43)), kEnd},
      {"45 key bytes", key_error(first(45)), ""},
      {"variant 2", key_error(with_variant(2)),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"variant 2^32 - 1", key_error(with_variant(0xffffffff)),
       "invalid value: integer `4294967295`, expected variant index 0 <= i < 2"},
      {"view key of a symmetric key",
       [&] {
         auto v = view_key::ViewKey::from_spending_key(SymmetricKey{seed});
         return v ? std::string() : v.error();
       },
       "Symmetric keys cannot be made view-only. The seed is also the unlock key, so sharing "
       "decryption capability would also share spending capability."},
      // Generation addresses.
      {"generation address of another network",
       generation_error(address.to_bech32m(Network::main()), Network::testnet(0)), kPrefix},
      {"generation address in bech32",
       generation_error(text_of("dorabm", payload, bech32::Variant::kBech32)),
       "Can only decode bech32m addresses."},
      {"five-character part", generation_error(text_of("dorab", payload)), kPrefix},
      {"generation part with a seventh character", generation_error(text_of("dorabmx", payload)),
       ""},
      {"generation payload cut short", generation_error(text_of("dorabm", cut_payload)),
       "Could not decode bech32m address because of error: " + kEnd},
      {"generation payload cut short, read as any address",
       receiving_error(text_of("dorabm", cut_payload)), kPrefix},
      {"generation payload with a byte more",
       receiving_error(text_of("dorabm",
                               [&] {
                                 // The surplus byte lies past the 2,168 that the decoder takes, so
                                 // the text must still read as a generation address.
                                 std::vector<uint8_t> longer = payload;
                                 longer.push_back(1);
                                 return longer;
                               }())),
       ""},
      // Symmetric keys.
      {"39-byte symmetric payload", symmetric_error(text_of("tesikm", seed_payload(seed, 39))),
       "Could not decode bech32m because of error: " + kEnd},
      {"41-byte symmetric payload", symmetric_error(text_of("tesikm", seed_payload(seed, 41))), ""},
      {"symmetric part with a seventh character",
       symmetric_error(text_of("tesikmx", seed_payload(seed))), kPrefix},
      {"symmetric part of five characters", symmetric_error(text_of("tesik", seed_payload(seed))),
       kPrefix},
      {"symmetric key of another network", receiving_error(symmetric_text, Network::regtest()),
       kPrefix},
      {"symmetric key in bech32",
       receiving_error(text_of("tesikm", seed_payload(seed), bech32::Variant::kBech32)),
       "Can only decode bech32m addresses."},
      // The codec, seen through the reader of any address.
      {"mixed case", receiving_error(mixed_case), "mixed-case strings not allowed"},
      {"bad checksum", receiving_error(bad_checksum), "invalid checksum"},
      {"bad character", receiving_error(bad_character), "invalid character (code=b)"},
      {"no separator", receiving_error("tesikmqqqqqqqq"),
       "missing human-readable separator, \"1\""},
      {"too short for a checksum", receiving_error("tesikm1qqqqq"), "invalid length"},
      {"five bits left over",
       receiving_error(
           *bech32::encode("tesikm", std::vector<uint8_t>{0}, bech32::Variant::kBech32m)),
       "invalid padding"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error(), c.expected);
  }
}

}  // namespace
}  // namespace veltor_cash::state::wallet::address::receiving_address
