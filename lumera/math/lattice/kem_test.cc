/*
 * Tests key generation and its hashing from the bottom up. A bit-by-bit SHAKE-256 written out here
 * is compared with fixed digests and then serves as the oracle for the library's hash. With it the
 * seed expansions are checked byte by byte, and those expansions in turn rebuild the public key
 * that key generation must return. The remaining tests cover repeatability, sensitivity to changed
 * input and the exact debug text.
 */
#include "lumera/math/lattice/kem.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace lumera::math::lattice::kem {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
constexpr uint64_t kP = BFieldElement::kP;

std::string hex(std::span<const uint8_t> bytes) {
  std::string out;
  for (const uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A slow SHAKE-256 straight from the sponge definition: Keccak-f[1600] with the round constants
// from the degree-8 LFSR and the rotation offsets from the (x, y) walk, rate 136 bytes, domain
// bits 1111 and pad10*1.
class SlowShake256 {
 public:
  static std::vector<uint8_t> hash(std::span<const uint8_t> input, std::size_t output_len) {
    // The 1600-bit state is 200 bytes; a capacity of 512 bits leaves 136 bytes per block.
    constexpr std::size_t kRate = 136;
    std::vector<uint8_t> padded(input.begin(), input.end());
    // Bits are taken lowest first, so 0x1F is the four domain bits 1111 followed by the first 1 of
    // the padding.
    padded.push_back(0x1F);
    while (padded.size() % kRate != 0) padded.push_back(0);
    // An OR rather than another byte: when the input length is 135 modulo 136 the padding is a
    // single byte, and 0x1F and 0x80 merge into 0x9F.
    padded.back() |= 0x80;

    uint64_t state[25] = {};
    for (std::size_t block = 0; block < padded.size(); block += kRate) {
      // Bytes enter the 64-bit lanes in little-endian order. Only the first 17 of the 25 lanes are
      // touched; the rest are the capacity.
      for (std::size_t i = 0; i < kRate; ++i)
        state[i / 8] ^= uint64_t{padded[block + i]} << (8 * (i % 8));
      permute(state);
    }
    std::vector<uint8_t> out;
    while (true) {
      for (std::size_t i = 0; i < kRate; ++i) {
        // The length is tested before each byte, so a length of 0 returns at once and the last
        // block may be cut short. A 9216-byte output takes 67 full blocks and 104 bytes of the
        // next.
        if (out.size() == output_len) return out;
        out.push_back(static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8))));
      }
      permute(state);
    }
  }

 private:
  // Zero needs its own branch because shifting a 64-bit value by 64 is undefined; lane (0, 0) has
  // that offset.
  static uint64_t rotl(uint64_t v, int r) { return r == 0 ? v : (v << r) | (v >> (64 - r)); }

  // Steps the register t times from 1 and returns its low bit. 0x171 encodes x^8 + x^6 + x^5 + x^4
  // + 1, whose period is 255. For t = 8 the register overflows to 0x100 and reduces to 0x71, so
  // the bit is 1.
  static bool rc(int t) {
    unsigned r = 1;
    for (int i = 0; i < t % 255; ++i) {
      r <<= 1;
      if (r & 0x100) r ^= 0x171;
    }
    return r & 1;
  }

  // Lane (x, y) is a[x + 5y].
  static void permute(uint64_t a[25]) {
    int offset[25] = {};
    // The walk visits the 24 lanes other than (0, 0), whose offset stays 0. It starts at (1, 0)
    // with offset 1, then goes to (0, 2) with offset 3.
    for (int t = 0, x = 1, y = 0; t < 24; ++t) {
      offset[x + 5 * y] = ((t + 1) * (t + 2) / 2) % 64;
      // Both new coordinates are computed before either is stored, since the second needs the old
      // x and y.
      const int nx = y, ny = (2 * x + 3 * y) % 5;
      x = nx;
      y = ny;
    }
    for (int round = 0; round < 24; ++round) {
      uint64_t c[5], b[25];
      // All five column parities are taken before the state changes; computing them during the
      // update would mix in columns already altered.
      for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
      for (int x = 0; x < 5; ++x) {
        const uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
        for (int y = 0; y < 5; ++y) a[x + 5 * y] ^= d;
      }
      // Rotates each lane and moves it to its new place. The separate array b is needed because an
      // in-place move would overwrite lanes still to be read.
      for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
          b[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(a[x + 5 * y], offset[x + 5 * y]);
      // Each output lane combines three lanes of the same row, all read from b so that earlier
      // writes to a do not leak in.
      for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
          a[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
      // The round constant can only have bits at positions 2^j - 1, namely 0, 1, 3, 7, 15, 31 and
      // 63. In round 0 only j = 0 yields a set bit, so the constant is 1.
      for (int j = 0; j <= 6; ++j)
        if (rc(j + 7 * round)) a[0] ^= uint64_t{1} << ((1 << j) - 1);
    }
  }
};

TEST(Shake256, KnownValues) {
  // FIPS 202 SHAKE-256 of the empty string and of "abc", first 32 output bytes.
  EXPECT_EQ(hex(shake256({})), "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
  EXPECT_EQ(hex(shake256(bytes_of("abc"))),
            "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739");
  // The slow sponge used as the oracle below gives the same value.
  EXPECT_EQ(hex(SlowShake256::hash({}, 32)),
            "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
}

TEST(Shake256, LongOutputsMatchTheSpongeDefinition) {
  // Inputs around the 136-byte rate, outputs as long as the matrix expansion.
  std::mt19937_64 rng(202);
  // 135 bytes leave room for one padding byte, 136 force a whole extra block of padding, and 137
  // and 300 spill data into further blocks. 32 and 33 are the lengths key generation hashes.
  for (const std::size_t input_len : {0u, 32u, 33u, 135u, 136u, 137u, 300u}) {
    SCOPED_TRACE(testing::Message() << "input length " << input_len);
    std::vector<uint8_t> input(input_len);
    for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> output(9216);
    shake256_xof(input, output);
    EXPECT_EQ(output, SlowShake256::hash(input, output.size()));
    // A shorter output must be a prefix of a longer one for the same input.
    const Seed short_output = shake256(input);
    EXPECT_TRUE(std::equal(short_output.begin(), short_output.end(), output.begin()));
  }
}

Seed seed_of(uint64_t n) {
  Seed seed{};
  // Writes n little-endian into bytes 0..7; the fixed last byte keeps the seed nonzero even for n
  // = 0.
  for (std::size_t i = 0; i < 8; ++i) seed[i] = static_cast<uint8_t>(n >> (8 * i));
  seed[31] = 0xA5;
  return seed;
}

TEST(Kem, SeedExpansionFollowsTheByteLayout) {
  for (const uint64_t n : {0ull, 1ull, 0xDEAD'BEEFull}) {
    SCOPED_TRACE(testing::Message() << "seed " << n);
    const Seed seed = seed_of(n);

    // s from bytes 0..2047, e from 2048..4095: each word of 8 bytes gives small lanes.
    const std::vector<uint8_t> x = SlowShake256::hash(seed, 4096);
    const auto [s, e] = derive_secret_vectors(seed);
    // One index runs over both vectors, so k = 4 is e[0] and reads from byte 512 * 4 = 2048.
    for (std::size_t k = 0; k < 8; ++k) {
      const CyclotomicRingElement& element = k < 4 ? s.elements[k] : e.elements[k - 4];
      for (std::size_t i = 0; i < kRingDegree; ++i) {
        const uint8_t* word = x.data() + 512 * k + 8 * i;
        __int128 v = 0;
        for (int lane = 0; lane < 4; ++lane) {
          v += static_cast<__int128>(std::popcount(word[lane]) - std::popcount(word[lane + 4]))
               << (48 - 16 * lane);
        }
        // The absolute value of v is below 2^52 and so far below p that one conditional addition
        // replaces a full reduction.
        const uint64_t expected = static_cast<uint64_t>(v < 0 ? v + kP : v);
        ASSERT_EQ(element.coefficients[i].value(), expected) << "k=" << k << " i=" << i;
      }
    }

    // Entry [i][j] from bytes 576 * (4i + j) on, 9 big-endian bytes per coefficient.
    const std::vector<uint8_t> y = SlowShake256::hash(seed, 9216);
    const PublicMatrix a = derive_public_matrix(seed);
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t c = 0; c < kRingDegree; ++c) {
          unsigned __int128 v = 0;
          // Entry [1][2] is element 6 and starts at byte 576 * 6 = 3456. A column-major layout
          // would read element 9 there and fail.
          for (std::size_t b = 0; b < 9; ++b) v = (v << 8) | y[576 * (4 * i + j) + 9 * c + b];
          ASSERT_EQ(a[i][j].coefficients[c].value(), static_cast<uint64_t>(v % kP))
              << "i=" << i << " j=" << j << " c=" << c;
        }
      }
    }
  }
}

// Appends the suffix after the 32 bytes, rebuilding the 33-byte message without calling the helper
// inside key generation.
Seed suffixed_hash(const Seed& r, uint8_t suffix) {
  std::vector<uint8_t> input(r.begin(), r.end());
  input.push_back(suffix);
  return shake256(input);
}

CyclotomicRingElement transformed(CyclotomicRingElement e) {
  coset_ntt_noswap_64(e.coefficients);
  return e;
}

// ga = A * s^ + e^ (or the transpose), from the building blocks.
Vector expected_ga(const Seed& r, bool transpose, bool swap_s_e) {
  auto [s, e] = derive_secret_vectors(suffixed_hash(r, 0x01));
  // The swap happens before the transforms, so it models reading the two halves of the expansion
  // in the wrong order.
  if (swap_s_e) std::swap(s, e);
  const PublicMatrix a = derive_public_matrix(suffixed_hash(r, 0x00));
  Vector ga;
  for (std::size_t i = 0; i < 4; ++i) {
    ga.elements[i] = transformed(e.elements[i]);
    for (std::size_t j = 0; j < 4; ++j) {
      const CyclotomicRingElement& entry = transpose ? a[j][i] : a[i][j];
      // Uses the ring operators, where key generation accumulates coefficient by coefficient; both
      // must agree because all operands are in evaluation form.
      ga.elements[i] = ga.elements[i] + entry * transformed(s.elements[j]);
    }
  }
  return ga;
}

TEST(Kem, KeygenComposesTheBuildingBlocks) {
  // 1 << 63 sets only the top bit of byte 7, next to the fixed last byte.
  for (const uint64_t n : {0ull, 7ull, 1ull << 63}) {
    SCOPED_TRACE(testing::Message() << "randomness " << n);
    const Seed r = seed_of(n);
    const auto [secret_key, public_key] = keygen(r);

    const Seed secret_seed = suffixed_hash(r, 0x01);
    const Seed public_seed = suffixed_hash(r, 0x00);
    EXPECT_TRUE(std::equal(secret_seed.begin(), secret_seed.end(), secret_key.begin()));
    EXPECT_TRUE(std::equal(public_seed.begin(), public_seed.end(), secret_key.begin() + 32));
    EXPECT_EQ(public_key.seed, public_seed);

    EXPECT_EQ(public_key.ga, expected_ga(r, false, false));
    // The orientation and the order of s and e are binding.
    EXPECT_NE(public_key.ga, expected_ga(r, true, false));
    // Swapping s and e would still give a well-formed key, so only a comparison of values can tell
    // the two apart.
    EXPECT_NE(public_key.ga, expected_ga(r, false, true));
  }
}

TEST(Kem, KeygenIsDeterministicAndDependsOnEveryByte) {
  std::mt19937_64 rng(32);
  Seed r;
  for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
  const KeyPair pair = keygen(r);
  const KeyPair again = keygen(r);
  EXPECT_EQ(pair.secret_key, again.secret_key);
  EXPECT_EQ(pair.public_key, again.public_key);
  EXPECT_TRUE(std::equal(pair.public_key.seed.begin(), pair.public_key.seed.end(),
                         pair.secret_key.begin() + 32));

  // First, inner and last byte, each with its lowest and its highest bit flipped.
  for (const std::size_t position : {0u, 13u, 31u}) {
    for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
      SCOPED_TRACE(testing::Message() << "byte " << position << " flip " << int{flip});
      Seed changed = r;
      changed[position] ^= flip;
      const KeyPair other = keygen(changed);
      // Both seeds hash the whole randomness, so a single flipped bit must alter the secret half,
      // the public seed and the vector computed from them.
      EXPECT_FALSE(std::equal(pair.secret_key.begin(), pair.secret_key.begin() + 32,
                              other.secret_key.begin()));
      EXPECT_NE(other.public_key.seed, pair.public_key.seed);
      EXPECT_NE(other.public_key.ga, pair.public_key.ga);
    }
  }
}

TEST(Kem, PublicKeyDebugForms) {
  PublicKey pk;
  // Values 0..30 and then 255 make a shifted or truncated seed visible and include a three-digit
  // number.
  for (std::size_t i = 0; i < 32; ++i) pk.seed[i] = static_cast<uint8_t>(i == 31 ? 255 : i);
  pk.ga.elements[0].coefficients[0] = BFieldElement(9);

  const std::string compact = pk.debug_string();
  std::string seed_text = "[0";
  for (int i = 1; i < 31; ++i) seed_text += fmt::format(", {}", i);
  seed_text += ", 255]";
  EXPECT_THAT(compact, StartsWith("PublicKey { seed: " + seed_text +
                                  ", ga: ModuleElement { elements: [CyclotomicRingElement { "
                                  "coefficients: [BFieldElement(9), BFieldElement(0), "));
  // The closers end, in order, the coefficients, the ring element, the element list, the module
  // element and the key.
  EXPECT_THAT(compact, EndsWith("BFieldElement(0)] }] } }"));
  // The radix applies to the seed bytes too: 10 prints as a, without a prefix in the compact form.
  EXPECT_THAT(pk.debug_string({.radix = IntRadix::kLowerHex}),
              StartsWith("PublicKey { seed: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, a, b, c, "));

  const std::string pretty = pk.debug_string({.pretty = true});
  EXPECT_THAT(pretty, StartsWith("PublicKey {\n"
                                 "    seed: [\n"
                                 "        0,\n"
                                 "        1,\n"));
  EXPECT_THAT(pretty, HasSubstr("        30,\n"
                                "        255,\n"
                                "    ],\n"
                                "    ga: ModuleElement {\n"
                                "        elements: [\n"
                                "            CyclotomicRingElement {\n"
                                "                coefficients: [\n"
                                "                    BFieldElement(\n"
                                "                        9,\n"
                                "                    ),\n"));
  EXPECT_THAT(pretty, EndsWith("                    ),\n"
                               "                ],\n"
                               "            },\n"
                               "        ],\n"
                               "    },\n"
                               "}"));
  // The pretty form adds the 0x prefix, so the last two seed bytes, 30 and 255, print as 0x1e and
  // 0xff.
  EXPECT_THAT(pk.debug_string({.pretty = true, .radix = IntRadix::kLowerHex}),
              HasSubstr("        0x1e,\n        0xff,\n    ],\n"));
}

}  // namespace
}  // namespace lumera::math::lattice::kem
